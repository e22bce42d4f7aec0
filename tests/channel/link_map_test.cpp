// The channel link map: the link of every active cell, in cell-number order,
// skipping the cells outside the watershed; a missing map is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

namespace {

TEST(LinkMap, LinksOfTheActiveCells) {
  test_support::temp_folder dir;
  test_support::write_file(dir.file("links.map"),
                           "north: 60\nsouth: 0\neast: 90\nwest: 0\nrows: 2\ncols: 3\n"
                           "0 1 1\n2 2 3\n");
  for (int missing : {0, 1}) {
    status_clear();
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->chan_explic = 1;
    r->conceptual_gw_flag = 1;
    r->rows = 2;
    r->cols = 3;
    r->gridsize = 30.0;
    r->mask.alloc(3, 4);
    const int cells[2][3] = {{0, 1, 2}, {3, 4, 5}};  // the corner lies outside
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) r->mask[i + 1][j + 1] = cells[i][j];
    r->num_active_cells = 5;
    const std::string name = dir.file(missing ? "none.map" : "links.map");
    std::strncpy(r->link_map_file_name, name.c_str(), sizeof r->link_map_file_name - 1);
    const std::string out = test_support::console_of([&] { read_link_map(r); });
    if (missing) {
      EXPECT_TRUE(status.fatal);  // reported at once
      EXPECT_NE(out.find("Cannot open link file: " + name + "\n"), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(status.code, 0) << out;
    const int expect[6] = {0, 1, 1, 2, 2, 3};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(r->con_link[c], expect[c]) << c;
  }
  status_clear();
}

}  // namespace
