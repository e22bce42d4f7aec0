// Closing every file at the end of a run: each handle once, a second close
// harmless, and a write that could not be completed reported by name.
#include <string>

#include "input/record_files.h"
#include "output/output.h"
#include "output_fixture.h"

namespace {

class CloseFiles : public output_test::output_record {};

TEST_F(CloseFiles, ClosesEveryHandleOnceAndASecondCallDoesNothing) {
  const std::string hyd = open_out(rec->hyd_out_file, "hyd.otl");
  open_out(rec->summary_file, "summary.sum");
  open_in(rec->hyd_location_file, "hyd.loc", "0\n");
  open_out(rec->sed_options.outlet_sed_file, "sed.out");
  std::fputs("    0.00     0.000\n", rec->hyd_out_file.stream);
  testing::internal::CaptureStdout();
  close_output_files(rec);
  close_output_files(rec);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (std::size_t k = 0; k < record_handle_count(); ++k)
    EXPECT_FALSE(record_handle(rec, k).is_open()) << k;
  EXPECT_EQ(output_test::slurp(hyd), "    0.00     0.000\n");
  EXPECT_EQ(status.code, 0);
}

TEST_F(CloseFiles, AnOutputThatCouldNotBeWrittenIsReported) {
  // /dev/full takes the open but fails every write: a full disk.
  ASSERT_TRUE(file_open("w", rec->out_hyd_file, "/dev/full"));
  std::fputs("    0.00000000     1.000000 \n", rec->out_hyd_file.stream);
  testing::internal::CaptureStdout();
  close_output_files(rec);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: output file /dev/full could not be written completely.\n");
  EXPECT_FALSE(rec->out_hyd_file.is_open());
  EXPECT_EQ(status.code, 0);
}

}  // namespace
