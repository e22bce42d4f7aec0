#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/base.h"

namespace fs = std::filesystem;

namespace {

// A temporary project tree; the folder settings of the process are restored afterwards.
struct FileNames : testing::Test {
  std::string root;
  std::string saved_project, saved_output;
  int saved_numbered = 0, saved_run = 0;

  void SetUp() override {
    saved_project = project_folder;
    saved_output = output_folder;
    saved_numbered = numbered_output;
    saved_run = run_number;
    project_folder.clear();
    output_folder.clear();
    numbered_output = 0;
    run_number = 0;
    char pattern[] = "/tmp/torva_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    fs::remove_all(root);
    project_folder = saved_project;
    output_folder = saved_output;
    numbered_output = saved_numbered;
    run_number = saved_run;
  }
  void touch(const std::string& path, const std::string& text = "x\n") {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  static std::string backslashes(std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
};

std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(FileNames, QuotesModesAndClose) {
  touch(root + "/in.txt");
  file_handle h;
  std::string path = "\"" + root + "/in.txt\"";
  ASSERT_TRUE(file_open("r", h, path));
  EXPECT_EQ(path, root + "/in.txt");  // the caller's text lost its quotes
  EXPECT_EQ(h.name, root + "/in.txt");
  EXPECT_EQ(h.mode, "r");
  EXPECT_EQ(h.stream, h.stream_check);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_FALSE(h.is_open());
  EXPECT_EQ(h.name, "");
  EXPECT_EQ(file_close(h), 0);  // closing a closed handle

  std::string quote = "\"";
  EXPECT_FALSE(file_open("r", h, quote));
  EXPECT_EQ(quote, "");
  std::string p = root + "/in.txt";
  EXPECT_FALSE(file_open("x", h, p));
  EXPECT_FALSE(file_open("", h, p));
  EXPECT_TRUE(file_open("r+", h, p));
  file_close(h);
  std::string q = root + "/out.bin";
  EXPECT_TRUE(file_open("wb", h, q));
  file_close(h);
  EXPECT_TRUE(fs::exists(root + "/out.bin"));
}

TEST_F(FileNames, ReopenClosesTheEarlierStreamAndDamageIsReported) {
  touch(root + "/a.txt");
  file_handle h;
  std::string a = root + "/a.txt";
  ASSERT_TRUE(file_open("r", h, a));

  testing::internal::CaptureStdout();
  std::string missing = root + "/missing.txt";
  EXPECT_FALSE(file_open("r", h, missing));
  std::string out = captured();
  EXPECT_NE(out.find("opening a file when the previous file was not closed.\nOriginal file: " + a +
                     "\nNew file: " + missing),
            std::string::npos);
  // The earlier stream was closed, not orphaned: the handle is sound and empty.
  EXPECT_EQ(h.stream, nullptr);
  EXPECT_EQ(h.stream_check, nullptr);

  // A handle whose check copy disagrees is reported, even for an empty path.
  FILE* stray = reinterpret_cast<FILE*>(&h);
  h.stream_check = stray;
  h.name = "damaged.txt";
  testing::internal::CaptureStdout();
  std::string empty;
  EXPECT_FALSE(file_open("r", h, empty));
  out = captured();
  EXPECT_EQ(out, "\n\n\nError with the file damaged.txt. The file pointer is corrupt.\n\n\n\n");
  h.stream_check = nullptr;
}

TEST_F(FileNames, WritingProbesNeverCreateFiles) {
  std::string name = root + "/log.txt";
  std::string result;
  resolve_file_name(name, "w", result);
  EXPECT_EQ(result, root + "/log.txt");
  EXPECT_FALSE(fs::exists(result));
  std::string none;
  resolve_file_name(none, "w", result);
  EXPECT_EQ(result, "");
}

TEST_F(FileNames, ProjectAndOutputFolders) {
  std::string project = backslashes(root + "/proj");
  set_project_dir(project);
  EXPECT_EQ(project, backslashes(root + "/proj") + "/");  // the caller's text gets its separator
  EXPECT_EQ(project_folder, root + "/proj/");
  fs::create_directory(root + "/proj");
  set_output_dir(backslashes(root + "/proj/out"));
  EXPECT_EQ(output_folder, root + "/proj/out/");

  // The first write makes the output folder; a lookup leaves the setting as it was.
  file_handle h;
  std::string q = "q.txt";
  ASSERT_TRUE(file_open("w", h, q));
  EXPECT_EQ(h.name, root + "/proj/out/q.txt");
  EXPECT_EQ(output_folder, root + "/proj/out/");
  std::fputs("1\n", h.stream);
  file_close(h);

  // Reading: the bare name first (not here), then project + output folder.
  std::string r = "q.txt";
  ASSERT_TRUE(file_open("r", h, r));
  EXPECT_EQ(h.name, root + "/proj/out/q.txt");
  file_close(h);

  // Reading never looks in the project folder itself.
  touch(root + "/proj/dem.asc");
  std::string dem = "dem.asc";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(file_open("r", h, dem));
  EXPECT_EQ(captured(), "Error getting new filename from dem.asc\n");

  // A writable name given with folders is written in the output folder when
  // that subfolder exists, otherwise in the project folder.
  fs::create_directory(root + "/proj/out/sub");
  std::string sub = "sub\\a.txt";
  ASSERT_TRUE(file_open("w", h, sub));
  EXPECT_EQ(h.name, root + "/proj/out/sub/a.txt");
  file_close(h);
  fs::create_directory(root + "/proj/other");
  std::string other = "other/b.txt";  // no out/other, no other/ in the working directory
  ASSERT_TRUE(file_open("w", h, other));
  EXPECT_EQ(h.name, root + "/proj/other/b.txt");
  file_close(h);
  // A name that fits no folder of the project is written where it points.
  fs::create_directory(root + "/abs");
  std::string absolute = root + "/abs/c.txt";
  ASSERT_TRUE(file_open("w", h, absolute));
  EXPECT_EQ(h.name, root + "/abs/c.txt");
  file_close(h);
}

TEST_F(FileNames, RunNumberGoesOnTheFilePart) {
  std::string project = root + "/proj";
  fs::create_directories(root + "/proj/out/sub");
  set_project_dir(project);
  set_output_dir(root + "/proj/out");
  numbered_output = 1;
  run_number = 3;

  file_handle h;
  std::string q = "sub\\q.txt";
  ASSERT_TRUE(file_open("w", h, q));
  EXPECT_EQ(h.name, root + "/proj/out/sub/0003_q.txt");
  file_close(h);

  run_number = 0;
  std::string m = "out.txt";
  ASSERT_TRUE(file_open("a", h, m));
  EXPECT_EQ(h.name, root + "/proj/out/0000_out.txt");
  file_close(h);

  // Inputs are read under their own names.
  touch(root + "/proj/out/in.dat");
  std::string in = "in.dat";
  ASSERT_TRUE(file_open("r", h, in));
  EXPECT_EQ(h.name, root + "/proj/out/in.dat");
  file_close(h);
}

TEST_F(FileNames, OutputFolderOutsideTheProject) {
  fs::create_directories(root + "/proj");
  fs::create_directories(root + "/elsewhere");
  std::string project = root + "/proj";
  set_project_dir(project);
  set_output_dir(root + "/elsewhere");
  file_handle h;
  std::string q = "q.txt";
  ASSERT_TRUE(file_open("w", h, q));
  EXPECT_EQ(h.name, root + "/elsewhere/q.txt");
  file_close(h);
  EXPECT_EQ(output_folder, root + "/elsewhere/");
}

TEST_F(FileNames, OutputFolderThatCannotBeMadeFallsBackToTheProject) {
  fs::create_directories(root + "/proj");
  touch(root + "/proj/blocked");  // a file where the output folder should go
  std::string project = root + "/proj";
  set_project_dir(project);
  set_output_dir(root + "/proj/blocked");
  file_handle h;
  std::string q = "q.txt";
  ASSERT_TRUE(file_open("w", h, q));
  EXPECT_EQ(h.name, root + "/proj/q.txt");
  EXPECT_EQ(output_folder, root + "/proj/blocked/");
  file_close(h);
}

TEST_F(FileNames, NamesTooLongForTheirFieldAreRefused) {
  file_handle h;
  std::string longname = root + "/" + std::string(1100, 'a');
  testing::internal::CaptureStdout();
  EXPECT_FALSE(file_open("w", h, longname));
  std::string out = captured();
  EXPECT_NE(out.find("Error.... name too long!!!"), std::string::npos);
  EXPECT_FALSE(h.is_open());

  std::string folder = "/" + std::string(1023, 'p');
  testing::internal::CaptureStdout();
  set_project_dir(folder);
  out = captured();
  EXPECT_NE(out.find("project folder name too long"), std::string::npos);
  EXPECT_EQ(project_folder, "");
  EXPECT_EQ(folder, "/" + std::string(1023, 'p'));
  // An empty folder clears the setting.
  std::string project = root + "/";
  set_project_dir(project);
  EXPECT_EQ(project_folder, root + "/");
  std::string empty;
  set_project_dir(empty);
  EXPECT_EQ(project_folder, "");

  testing::internal::CaptureStdout();
  set_output_dir(std::string(1023, 'o'));
  out = captured();
  EXPECT_NE(out.find("output folder name too long"), std::string::npos);
  EXPECT_EQ(output_folder, "");
}

TEST_F(FileNames, ReleaseAndDestructorCloseOpenFiles) {
  std::string p = root + "/w.txt";
  {
    file_handle h;
    ASSERT_TRUE(file_open("w", h, p));
    std::fputs("kept\n", h.stream);
  }  // closed (and flushed) by the destructor
  file_handle r;
  ASSERT_TRUE(file_open("r", r, p));
  char buf[16] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, r.stream), nullptr);
  EXPECT_STREQ(buf, "kept\n");
  file_handle_release(r);
  EXPECT_FALSE(r.is_open());
}
