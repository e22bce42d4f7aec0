// The hydrograph file of the pre- and post-processing interface: header,
// ten values a line, one series per location taken from the columns of the
// location series file, short files.
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;

class KvoHydrograph : public output_test::output_record {
 protected:
  // Outlet lines "t q" with q = i + 0.5, i = 1..count.
  std::string outlet_text(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += format("%d %.4f\n", i, i + 0.5);
    return s;
  }
  // The ten-a-line block of values v(1..count).
  template <class F>
  std::string block(int count, F v) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += format("%11.4lf", v(i)) + (i % 10 == 0 ? "\n" : " ");
    return s;
  }
  std::string header(int n, int count) {
    return "TORVANA_KVO_HYDROGRAPH_FILE\n" + format("%d\n20000501\n600\n5\n%d\n", n, count);
  }
};

TEST_F(KvoHydrograph, OutletBlockRunsTenValuesALineAndLocationsFollowTheirColumns) {
  const int count = 25;
  // Location file as the series output writes it: time, then one value a
  // location; a long-term run starts its lines with the decimal year.
  for (const char* first : {"0.0000", "2000.3312"}) {
    file_handle outlet, locations, kvo;
    open_in(outlet, "outlet", outlet_text(count));
    std::string loc;
    for (int t = 1; t <= count; ++t)
      loc += format("%s %.3f %.3f %.3f\n", t == 1 ? first : "1.5", t * 1.0, t * 2.0, t * 3.0);
    open_in(locations, "locations", loc);
    open_out(kvo, "kvo");
    const int links[] = {0, 4, 7, 9}, nodes[] = {0, 1, 3, 2};
    write_kvo_hydrograph(locations, kvo, outlet, 3, links, nodes, 20000501, 600, 5, count);
    file_close(outlet);
    file_close(locations);
    std::string expected = header(3, count) + "4 1\n7 3\n9 2\n";
    expected += block(count, [](int i) { return i + 0.5; });
    for (int k = 1; k <= 3; ++k) expected += "\n" + block(count, [k](int i) { return 1.0 * i * k; });
    const std::string got = read_back(kvo);
    EXPECT_EQ(got, expected) << first;
    // 25 values: lines of 10, 10 and 5, the last ending in a blank.
    const std::string outlet_block = block(count, [](int i) { return i + 0.5; });
    EXPECT_EQ(outlet_block.back(), ' ');
  }
}

TEST_F(KvoHydrograph, ShortFilesLeaveOutOutletValuesAndRepeatTheLastLocationLine) {
  file_handle outlet, locations, kvo;
  open_in(outlet, "outlet", outlet_text(3));
  open_in(locations, "locations", "0 1.0\n0 2.0\n");
  open_out(kvo, "kvo");
  const int links[] = {0, 1}, nodes[] = {0, 1};
  write_kvo_hydrograph(locations, kvo, outlet, 1, links, nodes, 20000501, 600, 5, 4);
  file_close(outlet);
  file_close(locations);
  EXPECT_EQ(read_back(kvo), header(1, 4) + "1 1\n" +
                                block(3, [](int i) { return i + 0.5; }) + "\n" +
                                block(4, [](int i) { return i == 1 ? 1.0 : 2.0; }));
}

TEST_F(KvoHydrograph, WithoutALocationFileOnlyTheOutletBlockIsWritten) {
  file_handle outlet, locations, kvo;
  open_in(outlet, "outlet", outlet_text(2));
  open_out(kvo, "kvo");
  write_kvo_hydrograph(locations, kvo, outlet, 3, nullptr, nullptr, 20000501, 600, 5, 2);
  file_close(outlet);
  EXPECT_EQ(read_back(kvo), header(0, 2) + block(2, [](int i) { return i + 0.5; }));
}

}  // namespace
