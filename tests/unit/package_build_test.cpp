// The upgrade package build, the test page's command line and message lines,
// and the command-line build's arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "designer/build_command.h"
#include "designer/build_test_values.h"
#include "designer/package_build.h"
#include "designer/package_signing.h"
#include "designer/release_control.h"
#include "shared/archive_password.h"
#include "shared/ini_store.h"
#include "shared/zip_archive.h"
#include "shared/zip_path.h"
#include "tests/unit/zip_test_support.h"
#include "updater/engine/config/local_config.h"
#include "tests/unit/openssl_p256.h"

namespace corvane {
namespace {

using ziptest::Exists;
using ziptest::ListTree;
using ziptest::ReadFile;
using ziptest::TempDir;
using ziptest::WriteFile;

struct Recorder : PackageBuildObserver {
  std::vector<int> progress;
  std::vector<std::string> messages;
  void Progress(int position) override { progress.push_back(position); }
  void Step(const std::string&) override {}
  void Message(const std::string& text) override { messages.push_back(text); }
};

struct NativeFolders : PackageFolderOps {
  bool DeleteFolderTree(const std::string& path) override {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return !Exists(path);
  }
};

// A 2x2 24-bit bitmap.
std::string TinyBmp() {
  std::string b = "BM";
  auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff); };
  auto u16 = [&b](uint16_t v) { b += static_cast<char>(v & 0xff); b += static_cast<char>(v >> 8); };
  u32(54 + 16); u32(0); u32(54);
  u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
  b += std::string(16, '\x7f');
  return b;
}

class PackageBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "p/art/band.bmp", TinyBmp());
    WriteFile(dir / "designer/updateApp/update.exe", "MZ updater");
    Project("");
    settings.project_file = dir / "p/p.epj";
    settings.output_folder = dir / "out";
    settings.designer_folder = dir / "designer/";
    settings.designer_version = "1.0";
  }
  void Project(const std::string& extra) {
    const std::string image = "show=1;;rect=0,0,2,2;;bmpfile=" + (dir / "p/art/band.bmp");
    WriteFile(dir / "p/p.epj",
              "[project]\r\nname=p\r\n[system]\r\nurls=url0=http://h/dir/srv.ini\r\nclose_proc1=a.exe\r\n"
              "[file0]\r\nurls=url0=http://h/a.exe\r\nlocal_ver=1.0\r\nfile_ver=1.1\r\n"
              "[win0]\r\nimage0=" + image + "\r\n[win2]\r\nimage1=" + image + "\r\n" + extra);
  }
  PackageBuildResult Run() {
    recorder = Recorder();
    return BuildPackage(settings, recorder, folders);
  }
  std::string Out(const std::string& name) { return dir / ("out/" + name); }

  TempDir dir;
  PackageBuildSettings settings;
  Recorder recorder;
  NativeFolders folders;
};

TEST_F(PackageBuildTest, BinaryThenTextPackagesHoldExactlyTheirFiles) {
  settings.local_mode = 1;
  PackageBuildResult result = Run();
  ASSERT_TRUE(result.ok) << ::testing::PrintToString(recorder.messages);
  EXPECT_TRUE(result.updater_copied);
  EXPECT_EQ(recorder.progress, (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10, 11}));
  std::vector<std::string> files = ListTree(dir / "out");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"srv.ini", "ui.bin", "update.bin", "update.exe"}));
  // The updater reads the binary form with its own code.
  IniStore local;
  ASSERT_TRUE(LoadLocalConfigFromArchive(ReadFile(Out("update.bin")), ArchivePassword(), &local));
  EXPECT_EQ(local.GetString("system", "urls"), "url0=http://h/dir/srv.ini");
  EXPECT_EQ(local.GetString("file0", "ver"), "1.0");
  EXPECT_NE(ReadFile(Out("srv.ini")).find("close_proc1=a.exe"), std::string::npos);
  // One image entry for the two windows that name the band.
  ZipArchive ui;
  ASSERT_TRUE(ui.Open(Out("ui.bin")));
  ASSERT_EQ(ui.GetEntryCount(), 2);
  EXPECT_EQ(ui.GetEntryName(0), "ui.dat");
  EXPECT_TRUE(StoredNamesEqual(ui.GetEntryName(1), "res\\band.bmp", false));

  settings.local_mode = 0;
  ASSERT_TRUE(Run().ok);
  EXPECT_FALSE(Exists(Out("update.bin")));
  EXPECT_TRUE(Exists(Out("update.dat")));
}

TEST_F(PackageBuildTest, FailuresStopWithTheirMessagesAndKeepWhatWasWritten) {
  Project("");
  WriteFile(dir / "p/p.epj", "[project]\r\nname=p\r\n[system]\r\nurls=url0=http://h/dir/\r\n");
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{kNoServerFileMessage}));
  EXPECT_FALSE(Exists(dir / "out"));

  // An image the converter refuses: the writer's message, then the page's.
  Project("[win3]\r\nimage0=show=1;;bmpfile=" + (dir / "p/art/logo.png") + "\r\n");
  WriteFile(dir / "p/art/logo.png", "png");
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{"Image file format error:" + (dir / "p/art/logo.png"), "UI-Design configuration error."}));
  EXPECT_EQ(recorder.progress.back(), 7);

  // A picture outside the project folder is never read.
  WriteFile(dir / "elsewhere/logo.bmp", TinyBmp());
  Project("[win3]\r\nimage0=show=1;;bmpfile=" + (dir / "elsewhere/logo.bmp") + "\r\n");
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{"The image is not in the project folder: " +
                                                         (dir / "elsewhere/logo.bmp"),
                                                         "UI-Design configuration error."}));

}

// Each step's result counts: a package that lacks one of its four files is
// a failed build, and nothing the build did not write is deleted.
TEST_F(PackageBuildTest, APackageWithoutAllFourFilesFails) {
  settings.local_mode = 1;
  struct Case {
    const char* what;
    const char* blocked;  // a folder where the build wants a file
    std::string message;
    bool local_text_kept;
  };
  const Case cases[] = {
      {"update.bin cannot be written", "update.bin", kPackLocalFileMessage, true},
      {"ui.bin cannot be written", "ui.bin", "Failed to create UI configuration file.", false},
      {"update.exe cannot be written", "update.exe",
       kNoUpdaterMessage + (dir / "designer/updateApp/update.exe") + kNoUpdaterReason, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(Out(c.blocked) + "/keep");
    const PackageBuildResult result = Run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{c.message});
    // The configuration is never lost: it is in update.bin or still beside it.
    EXPECT_EQ(Exists(Out("update.dat")), c.local_text_kept);
    EXPECT_TRUE(Exists(Out("update.dat")) || Exists(Out("update.bin")));
    EXPECT_TRUE(Exists(Out(c.blocked) + "/keep"));
  }
  // Text mode with an earlier update.bin that cannot go: the updater would
  // read it first, so the new update.dat alone is no package.
  settings.local_mode = 0;
  std::filesystem::remove_all(dir / "out");
  std::filesystem::create_directories(Out("update.bin") + "/keep");
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages, std::vector<std::string>{kOldBinaryMessage});
  settings.local_mode = 1;
  std::filesystem::remove_all(dir / "out");
  std::filesystem::remove(dir / "designer/updateApp/update.exe");
  PackageBuildResult result = Run();
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.updater_copied);
  EXPECT_EQ(recorder.messages, std::vector<std::string>{kNoUpdaterMessage + (dir / "designer/updateApp/update.exe") +
                                                        kNoUpdaterReason});
  EXPECT_FALSE(Exists(Out("res")) || Exists(Out("ui.dat")));
}

TEST_F(PackageBuildTest, ServerFilesNamedLikeThePackagesOwnAreRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"update.dat", "UPDATE.BIN", "ui.bin", "Update.exe"}) {
    SCOPED_TRACE(name);
    WriteFile(dir / "p/p.epj", std::string("[project]\r\nname=p\r\n[system]\r\nurls=url0=http://h/") + name + "\r\n");
    EXPECT_FALSE(Run().ok);
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{kServerNameClashMessage + std::string(name) + kServerNameClashReason});
    EXPECT_FALSE(Exists(dir / "out"));
  }
}

TEST_F(PackageBuildTest, ThePublishersOwnFilesAndARelativeOutputFolderAreRespected) {
  // A res\ and ui.dat of the publisher's in the output folder stay as they are.
  WriteFile(Out("res/band.bmp"), "the publisher's own picture");
  WriteFile(Out("ui.dat"), "the publisher's notes");
  ASSERT_TRUE(Run().ok) << ::testing::PrintToString(recorder.messages);
  EXPECT_EQ(ReadFile(Out("res/band.bmp")), "the publisher's own picture");
  EXPECT_EQ(ReadFile(Out("ui.dat")), "the publisher's notes");
  EXPECT_TRUE(Exists(Out("ui.bin")) && Exists(Out("update.exe")));

  // A relative folder lies beside the project, wherever the build runs from.
  settings.output_folder = "rel\\";
  EXPECT_EQ(ResolveOutputFolder(settings.project_file, "rel\\"), dir / "p/rel\\");
  EXPECT_EQ(ResolveOutputFolder(settings.project_file, " .\\rel"), dir / "p/rel/");
  EXPECT_EQ(ResolveOutputFolder(settings.project_file, "C:\\o"), "C:\\o/");
  EXPECT_EQ(ResolveOutputFolder(settings.project_file, "\\\\srv\\o\\"), "\\\\srv\\o\\");
  settings.output_folder = "rel";
  const PackageBuildResult result = Run();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.output_folder, dir / "p/rel/");
  EXPECT_TRUE(Exists(dir / "p/rel/ui.bin"));
}

TEST_F(PackageBuildTest, SignedBuildsSignWithAKeyOpenSslReadsAndRaiseTheSerial) {
  IniStore project;
  project.SetFileName(dir / "p/p.epj");
  ASSERT_TRUE(project.Load() && project.SetString("project", "sign_config", "1") &&
              project.SetString("file0", "sha256", "00ff") && project.SetString("file0", "md5", "11ee"));
  ossl::OpenSslP256 crypto;
  settings.crypto = &crypto;
  settings.local_mode = 1;
  const std::string key_path = dir / "p/p_private.pem";
  EXPECT_EQ(PrivateKeyPath(dir / "p/p.epj"), key_path);
  // A key the publisher made with OpenSSL (PKCS#8) is used as it is; the
  // next one is made by the build and must be just as readable.
  ossl::Pkey made = ossl::Generate();
  const std::string made_pem = ossl::WritePrivatePem(made.get(), true);
  WriteFile(key_path, made_pem);
  std::string last_serial;
  for (int build = 0; build < 3; ++build) {
    SCOPED_TRACE(build);
    if (build == 2) std::filesystem::remove(key_path);
    ASSERT_TRUE(Run().ok) << ::testing::PrintToString(recorder.messages);
    std::vector<std::string> files = ListTree(dir / "out");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"srv.ini", "srv.ini.sig", "ui.bin", "update.bin", "update.exe"}));
    ossl::Pkey key = ossl::ReadPrivatePem(ReadFile(key_path));
    ASSERT_TRUE(key);
    if (build < 2) {
      EXPECT_EQ(ReadFile(key_path), made_pem);
    }
    const std::string server = ReadFile(Out("srv.ini"));
    EXPECT_TRUE(ossl::VerifyDer(key.get(), server, ReadFile(Out("srv.ini.sig"))));
    EXPECT_FALSE(ossl::VerifyDer(key.get(), server + " ", ReadFile(Out("srv.ini.sig"))));
    IniStore local, served;
    ASSERT_TRUE(LoadLocalConfigFromArchive(ReadFile(Out("update.bin")), ArchivePassword(), &local));
    ASSERT_TRUE(served.LoadFromText(server));
    EXPECT_EQ(local.GetString("system", "publickey"), Base64Encode(ossl::PublicDer(key.get())));
    const std::string serial = served.GetString("system", "serial");
    EXPECT_EQ(local.GetString("system", "serial"), serial);
    EXPECT_EQ(served.GetString("file0", "sha256"), "00ff");
    EXPECT_EQ(served.GetString("file0", "md5"), "11ee");
    IniStore saved;
    saved.SetFileName(dir / "p/p.epj");
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetString("project", "sign_serial"), serial);
    if (!last_serial.empty()) {
      EXPECT_GT(std::stoull(serial), std::stoull(last_serial));
    }
    last_serial = serial;
  }

  // A damaged key is never replaced: a new one would lock every user out.
  const std::string damaged = "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----\n";
  WriteFile(key_path, damaged);
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{kKeyReadMessage + key_path}));
  EXPECT_EQ(ReadFile(key_path), damaged);

  // Without signing the package has no signature, not even an old one.
  ASSERT_TRUE(project.Load() && project.SetString("project", "sign_config", ""));
  ASSERT_TRUE(Run().ok);
  EXPECT_FALSE(Exists(Out("srv.ini.sig")));
  IniStore local;
  ASSERT_TRUE(LoadLocalConfigFromArchive(ReadFile(Out("update.bin")), ArchivePassword(), &local));
  EXPECT_EQ(local.GetString("system", "publickey"), "");
}

struct FixedRandom : RandomSource {
  bool Fill(uint8_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0x10 + i);
    return true;
  }
};

TEST_F(PackageBuildTest, RollOutExpiryAndKeyReplacementFollowTheProject) {
  IniStore project;
  project.SetFileName(dir / "p/p.epj");
  ossl::OpenSslP256 crypto;
  FixedRandom random;
  settings.crypto = &crypto;
  settings.random = &random;
  auto served = [this]() {
    IniStore server;
    server.LoadFromText(ReadFile(Out("srv.ini")));
    return server;
  };
  const char* const kReleaseKeys[] = {"rollout", "rollout_key", "expires", "nextkey"};

  // A project that uses none of it writes none of it, signed or not.
  for (const char* sign : {"", "1"}) {
    ASSERT_TRUE(project.Load() && project.SetString("project", "sign_config", sign));
    ASSERT_TRUE(Run().ok) << ::testing::PrintToString(recorder.messages);
    IniStore server = served();
    for (const char* key : kReleaseKeys) EXPECT_EQ(server.GetString("system", key), "") << key;
  }

  // A roll-out without a key of its own draws by the items' versions.
  ASSERT_TRUE(project.SetString("project", "sign_config", "") && project.SetString("project", "rollout", "30"));
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(served().GetString("system", "rollout"), "30");
  EXPECT_EQ(served().GetString("system", "rollout_key"), "file0 1.1");
  ASSERT_TRUE(project.SetString("project", "rollout_key", "spring") && project.SetString("project", "rollout", "60"));
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(served().GetString("system", "rollout"), "60");
  EXPECT_EQ(served().GetString("system", "rollout_key"), "spring");

  // Signed with a validity: "expires" is the build time plus the days, and
  // the signature covers it.
  ASSERT_TRUE(project.SetString("project", "sign_config", "1") && project.SetString("project", "sign_valid_days", "7"));
  const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
  ASSERT_TRUE(Run().ok);
  const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
  const uint64_t expires = std::stoull(served().GetString("system", "expires"));
  EXPECT_GE(expires, before + 7 * 86400);
  EXPECT_LE(expires, after + 7 * 86400);
  const std::string current_path = dir / "p/p_private.pem";
  ossl::Pkey current = ossl::ReadPrivatePem(ReadFile(current_path));
  ASSERT_TRUE(current);
  EXPECT_TRUE(ossl::VerifyDer(current.get(), ReadFile(Out("srv.ini")), ReadFile(Out("srv.ini.sig"))));

  // Replace key: the next key beside the project, announced by every signed
  // build, which still signs with the current key.
  const std::string next_path = dir / "p/p_next_private.pem";
  const std::string old_path = dir / "p/p_old_private.pem";
  EXPECT_EQ(NextPrivateKeyPath(dir / "p/p.epj"), next_path);
  std::string message;
  ASSERT_TRUE(StartKeyReplacement(dir / "p/p.epj", crypto, &message)) << message;
  EXPECT_FALSE(StartKeyReplacement(dir / "p/p.epj", crypto, &message));
  EXPECT_EQ(message, "A key replacement is already under way: " + next_path);
  ossl::Pkey next = ossl::ReadPrivatePem(ReadFile(next_path));
  ASSERT_TRUE(next);
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(served().GetString("system", "nextkey"), Base64Encode(ossl::PublicDer(next.get())));
  EXPECT_TRUE(ossl::VerifyDer(current.get(), ReadFile(Out("srv.ini")), ReadFile(Out("srv.ini.sig"))));
  IniStore local;
  local.SetFileName(Out("update.dat"));
  ASSERT_TRUE(local.Load());
  EXPECT_EQ(local.GetString("system", "publickey"), Base64Encode(ossl::PublicDer(current.get())));

  // Complete: the next key signs, nothing more is announced, the former key
  // is kept; a second completion has nothing to do.
  const std::string current_pem = ReadFile(current_path), next_pem = ReadFile(next_path);
  ASSERT_TRUE(CompleteKeyReplacement(dir / "p/p.epj", &message)) << message;
  EXPECT_EQ(ReadFile(current_path), next_pem);
  EXPECT_EQ(ReadFile(old_path), current_pem);
  EXPECT_FALSE(Exists(next_path));
  EXPECT_FALSE(CompleteKeyReplacement(dir / "p/p.epj", &message));
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(served().GetString("system", "nextkey"), "");
  EXPECT_TRUE(ossl::VerifyDer(next.get(), ReadFile(Out("srv.ini")), ReadFile(Out("srv.ini.sig"))));
  EXPECT_FALSE(ossl::VerifyDer(current.get(), ReadFile(Out("srv.ini")), ReadFile(Out("srv.ini.sig"))));

  // A later replacement waits until the old key of this one is moved away,
  // and a damaged next key stops the build instead of being announced.
  ASSERT_TRUE(StartKeyReplacement(dir / "p/p.epj", crypto, &message));
  EXPECT_FALSE(CompleteKeyReplacement(dir / "p/p.epj", &message));
  EXPECT_EQ(ReadFile(current_path), next_pem);
  WriteFile(next_path, "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----\n");
  EXPECT_FALSE(Run().ok);
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{kKeyReadMessage + next_path}));
}

TEST(TestPageTest, ReleaseControlValuesAreKeptOnlyWhenSet) {
  IniStore project;
  ASSERT_TRUE(project.LoadFromText("[project]\r\nname=p\r\n"));
  BuildTestValues values = BuildTestValues::Load(project, "C:\\p\\");
  EXPECT_EQ(values.rollout, 100);
  EXPECT_EQ(values.rollout_key, "");
  EXPECT_EQ(values.sign_valid_days, 0);
  ASSERT_TRUE(values.Save(project));
  for (const char* key : {"rollout", "sign_valid_days"}) EXPECT_EQ(project.ToText().find(key), std::string::npos);
  values.rollout = 25;
  values.rollout_key = "1.2";
  values.sign_valid_days = 90;
  ASSERT_TRUE(values.Save(project));
  const BuildTestValues loaded = BuildTestValues::Load(project, "C:\\p\\");
  EXPECT_EQ(loaded.rollout, 25);
  EXPECT_EQ(loaded.rollout_key, "1.2");
  EXPECT_EQ(loaded.sign_valid_days, 90);
  values.rollout = 0;  // out of range: everyone
  values.sign_valid_days = -3;
  ASSERT_TRUE(values.Save(project));
  EXPECT_EQ(BuildTestValues::Load(project, "C:\\p\\").rollout, 100);
  EXPECT_EQ(BuildTestValues::Load(project, "C:\\p\\").sign_valid_days, 0);
}

TEST(UiFileEntriesTest, IconFirstThenEachImageOnce) {
  EXPECT_EQ(UiFileEntries("[UI]\r\nsysicon=res\\sysicon.bmp:4\r\n[win0]\r\nimage0=show=1;;bmpfile=res\\a.bmp\r\n"
                          "image1=bmpfile=res\\b.bmp\r\n[win3]\r\nimage0=bmpfile=res\\a.bmp\r\nimage1=bmpfile=\r\n"),
            (std::vector<std::string>{"res\\sysicon.bmp", "res\\a.bmp", "res\\b.bmp"}));
  // A colon at the very start is not a frame count.
  EXPECT_EQ(UiFileEntries("[UI]\r\nsysicon=:3\r\n"), (std::vector<std::string>{":3"}));
}

TEST(TestPageTest, CommandLineAndMessageLines) {
  TestCommand all = ComposeTestCommandLine({true, true, true, true}, 65812, "C:\\p\\output\\");
  EXPECT_EQ(all.options, " /OP:CheckVer /Log /Tray /HWND:65812");
  EXPECT_EQ(all.test_options, "1111");
  EXPECT_EQ(all.command_line, "C:\\p\\output\\update.exe /OP:CheckVer /Log /Tray /HWND:65812");
  TestCommand none = ComposeTestCommandLine({false, false, false, false}, 1, "C:\\o\\");
  EXPECT_EQ(none.options, "");
  EXPECT_EQ(none.test_options, "0000");

  struct Case { unsigned msg; int64_t w, l; const char* line; };
  const Case cases[] = {
      {999, 3, 0, "MSG=WM_USER+999;  WPARAM=3;  Description: Find new version"},
      {999, -1, 0, "MSG=WM_USER+999;  WPARAM=-1;  Description: Upgrade failed"},
      {999, 0, 0, "MSG=WM_USER+999;  WPARAM=0;  "},
      {998, 2, 7, "MSG=WM_USER+998;  WPARAM=2;  LPARAM=7;  Description: The general progress (relative value)"},
      {997, 50, 100, "MSG=WM_USER+997;  WPARAM=50;  LPARAM=100;  Description: a file's progress (relative value)"},
      {996, 0xffffffff, 4096, "MSG=WM_USER+996;  WPARAM=-1;  LPARAM=4096;  Description: a file's progress(absolute value)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeUpdaterMessage(c.msg, c.w, c.l), c.line);
  EXPECT_EQ(TimeStampedLine(9, 5, 7, "x"), "09:05:07    x\r\n");
}

TEST(TestPageTest, SigningSwitchIsKeptOnlyWhenOn) {
  IniStore project;
  ASSERT_TRUE(project.LoadFromText("[project]\r\nname=p\r\nsign_config=1\r\n"));
  BuildTestValues values = BuildTestValues::Load(project, "C:\\p\\");
  EXPECT_EQ(values.sign_config, 1);
  values.sign_config = 0;
  ASSERT_TRUE(values.Save(project));
  EXPECT_EQ(project.ToText().find("sign_config"), std::string::npos);
  values.sign_config = 1;
  ASSERT_TRUE(values.Save(project));
  EXPECT_EQ(BuildTestValues::Load(project, "C:\\p\\").sign_config, 1);
}

TEST(BuildCommandTest, Arguments) {
  BuildCommand command;
  std::string error;
  EXPECT_EQ(ParseBuildCommand("C:\\p\\a.epj", &command, &error), BuildCommandKind::kNone);
  ASSERT_EQ(ParseBuildCommand("/BUILD \"C:\\my p\\a.epj\" /out C:\\o", &command, &error), BuildCommandKind::kBuild);
  EXPECT_EQ(command.project_file, "C:\\my p\\a.epj");
  EXPECT_EQ(command.output_folder, "C:\\o");
  EXPECT_EQ(ParseBuildCommand("/build", &command, &error), BuildCommandKind::kBad);
  EXPECT_EQ(ParseBuildCommand("/build a.epj /out", &command, &error), BuildCommandKind::kBad);
  EXPECT_EQ(ParseBuildCommand("/build a.epj b.epj", &command, &error), BuildCommandKind::kBad);
}

}  // namespace
}  // namespace corvane
