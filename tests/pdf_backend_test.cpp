// The PDF-folder backend: its device URI, names and PDF check in memory,
// and the built backend run as the scheduler runs it (as root, with its
// arguments and environment) against a folder that another local user,
// played by a second uid, tries to steer.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/pdf_folder.h"
#include "read_file.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::backend;
using test::ReadFile;

// A PDF as short as a whole one can be, and how one cut off looks.
const std::string wholePdf =
    "%PDF-1.4\n1 0 obj <</Type/Catalog>> endobj\nxref\n0 1\n"
    "0000000000 65535 f \ntrailer <</Size 1/Root 1 0 R>>\n"
    "startxref\n45\n%%EOF\n";
const std::string cutPdf = wholePdf.substr(0, 60);

TEST(PdfBackend, ReadsItsDeviceUri) {
  const struct {
    std::string uri;
    std::optional<FolderDevice> device;
  } cases[] = {
      {"vantrel-pdf:/var/spool/pdf", FolderDevice{"/var/spool/pdf", false, ""}},
      {"vantrel-pdf:///var/spool/pdf",
       FolderDevice{"/var/spool/pdf", false, ""}},
      {"vantrel-pdf:/my%20pdfs", FolderDevice{"/my pdfs", false, ""}},
      {"vantrel-pdf:/p?per-user=yes", FolderDevice{"/p", true, ""}},
      {"vantrel-pdf:/p?per-user=no&group=office",
       FolderDevice{"/p", false, "office"}},
      {"vantrel-pdf:/p?group=office&per-user=yes",
       FolderDevice{"/p", true, "office"}},
      {"file:/p", std::nullopt},
      {"vantrel-pdf:", std::nullopt},
      {"vantrel-pdf:relative/p", std::nullopt},
      {"vantrel-pdf://host/p", std::nullopt},
      {"vantrel-pdf:/p%00x", std::nullopt},
      {"vantrel-pdf:/p%2", std::nullopt},
      {"vantrel-pdf:/p?peruser=yes", std::nullopt},
      {"vantrel-pdf:/p?per-user=1", std::nullopt},
      {"vantrel-pdf:/p?group=../x", std::nullopt},
      {"vantrel-pdf:/p?group=", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string problem;
    const std::optional<FolderDevice> got = ParseDeviceUri(c.uri, problem);
    ASSERT_EQ(got.has_value(), c.device.has_value()) << c.uri << problem;
    if (!got) {
      EXPECT_NE(problem.find("'" + c.uri + "'"), std::string::npos) << problem;
      continue;
    }
    EXPECT_EQ(got->folder, c.device->folder) << c.uri;
    EXPECT_EQ(got->perUser, c.device->perUser) << c.uri;
    EXPECT_EQ(got->group, c.device->group) << c.uri;
  }
}

// A title names a file of the folder and a user a folder: neither may
// leave it.
TEST(PdfBackend, NamesStayInTheFolder) {
  EXPECT_EQ(JobFileStem("17", "Run 17"), "17-Run_17");
  EXPECT_EQ(JobFileStem("17", ""), "17-job");
  EXPECT_EQ(JobFileStem("17", "../../etc/passwd"), "17-.._.._etc_passwd");
  EXPECT_EQ(JobFileStem("3", "Zo\xc3\xab"), "3-Zo__");
  EXPECT_EQ(JobFileStem("3", std::string(70, 'x')),
            "3-" + std::string(60, 'x'));
  for (const char* name : {"alice", "j.doe", "svc_print-2", "A1"}) {
    EXPECT_TRUE(IsFolderSafeName(name)) << name;
  }
  for (const char* name : {"", ".", "..", ".hidden", "-rf", "a/b", "../root",
                           "DOMAIN\\bob", "bob@example.org", "a b"}) {
    EXPECT_FALSE(IsFolderSafeName(name)) << name;
  }
  EXPECT_FALSE(IsFolderSafeName(std::string(65, 'a')));
}

TEST(PdfBackend, KeepsOnlyWhatTheSchedulerCallsPdf) {
  EXPECT_TRUE(IsPdfType("application/pdf", "application/vnd.vantrel-escp"));
  EXPECT_TRUE(IsPdfType(nullptr, "application/pdf"));
  EXPECT_TRUE(IsPdfType("", "application/pdf"));
  EXPECT_TRUE(IsPdfType(nullptr, nullptr));  // run by hand: the bytes decide
  EXPECT_FALSE(
      IsPdfType("application/octet-stream", "application/vnd.cups-raw"));
  EXPECT_FALSE(IsPdfType(nullptr, "application/vnd.cups-raw"));
  EXPECT_FALSE(IsPdfType("application/postscript", "application/pdf"));
}

TEST(PdfBackend, ReadsBackTheWholePdf) {
  const std::string cairoEnd = "startxref\r\n1234\r\n%%EOF";
  const struct {
    std::string bytes;
    PdfState state;
  } cases[] = {
      {wholePdf, PdfState::Whole},
      {"%PDF-1.5\n" + std::string(3000, 'x') + "\n" + cairoEnd,
       PdfState::Whole},
      {wholePdf + "\n\n  \n", PdfState::Whole},
      {cutPdf, PdfState::CutOff},
      {wholePdf.substr(0, wholePdf.size() - 3), PdfState::CutOff},
      {"%PDF-1.4\n%%EOF\n", PdfState::CutOff},               // no startxref
      {"%PDF-1.4\nstartxref\n\n%%EOF\n", PdfState::CutOff},  // no offset
      {"%PDF-1.4\nstartxref\n99999\n%%EOF\n", PdfState::CutOff},  // past end
      {wholePdf + "garbage", PdfState::CutOff},
      {"", PdfState::NotPdf},
      {"\x1b@ESC/P bytes\r\n\x0c", PdfState::NotPdf},
      {"%!PS-Adobe\n" + wholePdf, PdfState::NotPdf},
  };
  test::TempDir dir;
  int index = 0;
  for (const auto& c : cases) {
    const fs::path path = dir.path() / std::to_string(index++);
    std::ofstream(path, std::ios::binary) << c.bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadBackPdf(fd), c.state) << index - 1;
    close(fd);
  }
}

// --- The built backend, as the scheduler runs it -------------------------

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<User> FindUser(const char* name) {
  const passwd* entry = getpwnam(name);
  if (entry == nullptr) return std::nullopt;
  return User{name, entry->pw_uid, entry->pw_gid};
}

// What a run of the backend gave.
struct BackendRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

// Runs fn in a child process as user: what another local user does.
bool AsUser(const User& user, const std::function<bool()>& fn) {
  const pid_t child = fork();
  if (child == 0) {
    const bool ok = setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 &&
                    setuid(user.uid) == 0 && fn();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Stat {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

Stat LinkStat(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return {st.st_mode, st.st_uid, st.st_gid};
}

class PdfBackendRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "the backend changes its user, and the other user is "
                      "played by a second uid: root only";
    }
    lp_ = FindUser("lp");
    other_ = FindUser("nobody");
    if (!lp_ || !other_) GTEST_SKIP() << "no users lp and nobody";
    fs::permissions(dir_, fs::perms(0755));
    std::ofstream(dir_ / "job.pdf", std::ios::binary) << wholePdf;
  }

  // The backend for job, with the device uri and the environment given;
  // its input the file named (absent: job.pdf on standard input).
  BackendRun Run(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const fs::path& stdinFile = {}) const {
    std::vector<std::string> words = {"vantrel-pdf"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> envWords;
    for (const auto& [name, value] : env)
      envWords.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& word : envWords) envp.push_back(word.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const fs::path err = dir_ / "backend.err";
    const std::string in =
        (stdinFile.empty() ? dir_ / "job.pdf" : stdinFile).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    BackendRun run;
    if (posix_spawn(&pid, VANTREL_PDF_BACKEND, &actions, nullptr, argv.data(),
                    envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.status =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.err = ReadFile(err);
    return run;
  }

  // Job number of a PDF job, as the scheduler gives it, into the folder.
  BackendRun Job(const std::string& number, const std::string& uri,
                 const std::string& user = "alice") const {
    return Run({number, user, "t", "1", ""},
               {{"DEVICE_URI", uri},
                {"CONTENT_TYPE", "application/pdf"},
                {"FINAL_CONTENT_TYPE", "application/pdf"}});
  }

  // A folder of the test's with its owner and mode.
  fs::path Folder(const std::string& name, uid_t owner, gid_t group,
                  mode_t mode) const {
    const fs::path folder = dir_ / name;
    fs::create_directory(folder);
    EXPECT_EQ(chown(folder.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }

  static std::vector<std::string> Names(const fs::path& folder) {
    return test::NamesIn(folder);
  }

  test::TempDir temp_;
  const fs::path dir_ = temp_.path();
  std::optional<User> lp_, other_;
};

// With no arguments it names its device, as the scheduler asks every
// backend; a call of the wrong shape is refused.
TEST_F(PdfBackendRun, AnswersAsABackend) {
  const fs::path out = dir_ / "out.txt";
  ASSERT_EQ(std::system((std::string(VANTREL_PDF_BACKEND) + " > " +
                         out.string() + " && " + VANTREL_PDF_BACKEND +
                         " --version >> " + out.string())
                            .c_str()),
            0);
  EXPECT_EQ(ReadFile(out),
            std::string(deviceLine) + "\nvantrel-pdf (Vantrel) 1.0.0\n");
  const BackendRun run = Run({"1", "u", "t"}, {});
  EXPECT_EQ(run.status, backendFailed);
  EXPECT_EQ(run.err,
            "Usage: vantrel-pdf job user title copies options [file]\n");
}

// The job is kept whole as JOB-TITLE.pdf, the writer's alone, and the
// message names the file it is in.
TEST_F(PdfBackendRun, KeepsTheJobPrivate) {
  const fs::path folder = Folder("pdfs", lp_->uid, lp_->gid, 0700);
  const BackendRun run = Run({"9", "alice", "Run 17", "1", ""},
                             {{"DEVICE_URI", "vantrel-pdf:" + folder.string()},
                              {"FINAL_CONTENT_TYPE", "application/pdf"}});
  EXPECT_EQ(run.status, backendOk) << run.err;
  EXPECT_EQ(run.err, "INFO: kept as " + folder.string() + "/9-Run_17.pdf\n");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"9-Run_17.pdf"});
  const Stat kept = LinkStat(folder / "9-Run_17.pdf");
  EXPECT_EQ(kept.mode, S_IFREG | 0600);
  EXPECT_EQ(kept.uid, lp_->uid);
  EXPECT_EQ(ReadFile(folder / "9-Run_17.pdf"), wholePdf);
  // The same job again takes the next free name.
  EXPECT_EQ(Run({"9", "alice", "Run 17", "1", "", (dir_ / "job.pdf").string()},
                {{"DEVICE_URI", "vantrel-pdf:" + folder.string()}})
                .err,
            "INFO: kept as " + folder.string() + "/9-Run_17-2.pdf\n");

  // With a group, the group may read, and no one else.
  const group* office = getgrnam("nogroup");
  ASSERT_NE(office, nullptr);
  const fs::path shared = Folder("shared", lp_->uid, office->gr_gid, 0750);
  EXPECT_EQ(
      Job("3", "vantrel-pdf:" + shared.string() + "?group=nogroup").status,
      backendOk);
  const Stat grouped = LinkStat(shared / "3-t.pdf");
  EXPECT_EQ(grouped.mode, S_IFREG | 0640);
  EXPECT_EQ(grouped.gid, office->gr_gid);
  EXPECT_EQ(
      Job("4", "vantrel-pdf:" + shared.string() + "?group=nosuchgroup").err,
      "ERROR: there is no group 'nosuchgroup' for the queue's files\n");
}

// A folder another user can change is refused before anything is
// written; a sticky one of root's or lp's is not, as others cannot move
// or remove what is ours there.
TEST_F(PdfBackendRun, RefusesAFolderOthersCanSteer) {
  const gid_t otherGroup = other_->gid;
  const struct {
    std::string name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool refused;
  } cases[] = {
      {"world", lp_->uid, lp_->gid, 0777, true},
      {"group", lp_->uid, otherGroup, 0770, true},
      {"theirs", other_->uid, other_->gid, 0755, true},
      {"their-sticky", other_->uid, other_->gid, 01777, true},
      {"root-sticky", 0, 0, 01777, false},
      {"lp-sticky", lp_->uid, otherGroup, 01770, false},
      {"lp", lp_->uid, lp_->gid, 0755, false},
  };
  for (const auto& c : cases) {
    const fs::path folder = Folder(c.name, c.owner, c.group, c.mode);
    const BackendRun run = Job("5", "vantrel-pdf:" + folder.string());
    EXPECT_EQ(run.status, c.refused ? backendFailed : backendOk)
        << c.name << ": " << run.err;
    EXPECT_EQ(Names(folder).size(), c.refused ? 0u : 1u) << c.name;
    if (c.refused) {
      EXPECT_EQ(
          run.err.rfind(
              "ERROR: the folder '" + folder.string() + "' of this queue ", 0),
          0u)
          << run.err;
    }
  }
  // A link in the folder's place is not followed.
  fs::create_directory_symlink(dir_ / "lp", dir_ / "link");
  const BackendRun run = Job("6", "vantrel-pdf:" + (dir_ / "link").string());
  EXPECT_EQ(run.status, backendFailed);
  EXPECT_EQ(run.err, "ERROR: the folder '" + (dir_ / "link").string() +
                         "' of this queue is a link or no folder\n");
  EXPECT_EQ(Names(dir_ / "lp"), std::vector<std::string>{"5-t.pdf"});
}

// In a shared sticky folder another user plants names where a job's
// files would go: a link to a file of lp's, a link to their own folder,
// a FIFO and a hard link to a file of their own. None is opened, followed
// or replaced; the job gets a free name and is lp's alone.
TEST_F(PdfBackendRun, NamesAnotherUserPlantedAreNeverUsed) {
  const fs::path folder = Folder("shared", 0, 0, 01777);
  const fs::path precious = dir_ / "lp-owned";
  std::ofstream(precious) << "precious";
  ASSERT_EQ(chown(precious.c_str(), lp_->uid, lp_->gid), 0);
  ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
  const fs::path theirs = Folder("theirs", other_->uid, other_->gid, 0777);
  const fs::path fifo = folder / ".3.part";
  ASSERT_TRUE(AsUser(*other_, [&] {
    std::ofstream(theirs / "catch") << "";
    return symlink(precious.c_str(), (folder / ".1.part").c_str()) == 0 &&
           symlink(theirs.c_str(), (folder / "2-t.pdf").c_str()) == 0 &&
           mkfifo(fifo.c_str(), 0666) == 0 &&
           chmod((theirs / "catch").c_str(), 0666) == 0 &&
           link((theirs / "catch").c_str(), (folder / ".4.part").c_str()) ==
               0 &&
           link((theirs / "catch").c_str(), (folder / "4-t.pdf").c_str()) == 0;
  }));
  // Held open for reading, a FIFO would take what a writer put into it
  // without holding the writer up.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::map<std::string, std::string> kept = {{"1", "1-t.pdf"},
                                                   {"2", "2-t-2.pdf"},
                                                   {"3", "3-t.pdf"},
                                                   {"4", "4-t-2.pdf"}};
  for (const auto& [job, name] : kept) {
    const BackendRun run = Job(job, "vantrel-pdf:" + folder.string());
    EXPECT_EQ(run.status, backendOk) << job << ": " << run.err;
    EXPECT_EQ(run.err, "INFO: kept as " + folder.string() + "/" + name + "\n");
    const Stat st = LinkStat(folder / name);
    EXPECT_EQ(st.mode, S_IFREG | 0600) << name;
    EXPECT_EQ(st.uid, lp_->uid) << name;
    // A FIFO in its place would hold the read up.
    if (S_ISREG(st.mode)) {
      EXPECT_EQ(ReadFile(folder / name), wholePdf) << name;
    }
  }
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing came through the FIFO
  close(reader);
  EXPECT_EQ(ReadFile(precious), "precious");
  EXPECT_EQ(LinkStat(precious).mode, S_IFREG | 0600);
  EXPECT_EQ(Names(theirs), std::vector<std::string>{"catch"});
  EXPECT_EQ(ReadFile(theirs / "catch"), "");
  EXPECT_TRUE(fs::is_symlink(folder / ".1.part"));
  EXPECT_TRUE(fs::is_symlink(folder / "2-t.pdf"));
  EXPECT_EQ(Names(folder),
            (std::vector<std::string>{".1.part", ".3.part", ".4.part",
                                      "1-t.pdf", "2-t-2.pdf", "2-t.pdf",
                                      "3-t.pdf", "4-t-2.pdf", "4-t.pdf"}));
}

// With per-user=yes each job goes into its submitting user's own folder,
// made theirs and theirs alone; a name that is no safe local user's is
// refused, and nothing is made outside the base.
TEST_F(PdfBackendRun, PerUserFoldersAreTheUsersOwn) {
  const fs::path base = Folder("users", 0, 0, 0755);
  const std::string uri = "vantrel-pdf:" + base.string() + "?per-user=yes";
  const BackendRun run = Job("8", uri, other_->name);
  EXPECT_EQ(run.status, backendOk) << run.err;
  const fs::path own = base / other_->name;
  EXPECT_EQ(run.err, "INFO: kept as " + own.string() + "/8-t.pdf\n");
  const Stat folder = LinkStat(own);
  EXPECT_EQ(folder.mode, S_IFDIR | 0700);
  EXPECT_EQ(folder.uid, other_->uid);
  const Stat kept = LinkStat(own / "8-t.pdf");
  EXPECT_EQ(kept.mode, S_IFREG | 0600);
  EXPECT_EQ(kept.uid, other_->uid);
  // lp, another user, cannot read it.
  EXPECT_FALSE(AsUser(
      *lp_, [&] { return open((own / "8-t.pdf").c_str(), O_RDONLY) >= 0; }));
  EXPECT_TRUE(AsUser(
      *other_, [&] { return open((own / "8-t.pdf").c_str(), O_RDONLY) >= 0; }));

  for (const char* user : {"../..", "..", "a/b", "nosuchuser-vantrel", ""}) {
    const BackendRun refused = Job("9", uri, user);
    EXPECT_EQ(refused.status, backendCancel) << user << refused.err;
    EXPECT_EQ(refused.err.rfind("ERROR: ", 0), 0u) << refused.err;
  }
  EXPECT_EQ(Names(base), std::vector<std::string>{other_->name});
  EXPECT_EQ(Names(dir_),
            (std::vector<std::string>{"backend.err", "job.pdf", "users"}));
}

// Only a whole PDF is kept: a job the filter refused (no bytes), one cut
// off when its filter was killed, and raw jobs of another type each fail
// and leave nothing; an input that cannot be read says so.
TEST_F(PdfBackendRun, KeepsNothingButAWholePdf) {
  const fs::path folder = Folder("pdfs", lp_->uid, lp_->gid, 0700);
  const std::string uri = "vantrel-pdf:" + folder.string();
  std::ofstream(dir_ / "empty") << "";
  std::ofstream(dir_ / "cut.pdf", std::ios::binary) << cutPdf;
  std::ofstream(dir_ / "run.prn", std::ios::binary) << "\x1b@label\r\n\x0c";
  const struct {
    std::string input, contentType, finalType;
    int status;
    std::string err;
  } cases[] = {
      {"empty", "application/vnd.vantrel-escp", "application/pdf",
       backendFailed, "ERROR: the job is not a PDF (0 bytes): nothing kept\n"},
      {"cut.pdf", "application/vnd.vantrel-escp", "application/pdf",
       backendFailed,
       "ERROR: the job is a PDF cut off before its end (60 bytes): nothing "
       "kept\n"},
      {"run.prn", "application/vnd.cups-raw", "application/octet-stream",
       backendCancel,
       "ERROR: this queue keeps PDF files only, and the job is "
       "application/octet-stream: nothing kept (a 9-pin stream is drawn as "
       "a PDF when sent with -o document-format=application/vnd.vantrel-escp)"
       "\n"},
      {"run.prn", "application/pdf", "application/pdf", backendFailed,
       "ERROR: the job is not a PDF (10 bytes): nothing kept\n"},
  };
  for (const auto& c : cases) {
    const BackendRun run = Run({"2", "alice", "t", "1", ""},
                               {{"DEVICE_URI", uri},
                                {"CONTENT_TYPE", c.contentType},
                                {"FINAL_CONTENT_TYPE", c.finalType}},
                               dir_ / c.input);
    EXPECT_EQ(run.status, c.status) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
  }
  const std::string missing = (dir_ / "no-such-file").string();
  const BackendRun run =
      Run({"2", "alice", "t", "1", "", missing}, {{"DEVICE_URI", uri}});
  EXPECT_EQ(run.status, backendFailed);
  EXPECT_EQ(run.err, "ERROR: cannot read the job's file '" + missing +
                         "': No such file or directory\n");
  EXPECT_TRUE(Names(folder).empty());
}

// A job cancelled while it is still coming: ended by SIGTERM, it leaves
// nothing in the folder.
TEST_F(PdfBackendRun, CancelledJobLeavesNothing) {
  const fs::path folder = Folder("pdfs", lp_->uid, lp_->gid, 0700);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const std::string uri = "DEVICE_URI=vantrel-pdf:" + folder.string();
  std::vector<std::string> words = {"vantrel-pdf", "1", "u", "t", "1", ""};
  std::vector<char*> argv, envp = {const_cast<char*>(uri.c_str()), nullptr};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, VANTREL_PDF_BACKEND, &actions, nullptr,
                        argv.data(), envp.data()),
            0);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  ASSERT_EQ(write(input[1], cutPdf.data(), cutPdf.size()),
            static_cast<ssize_t>(cutPdf.size()));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(input[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(Names(folder).empty());
}

}  // namespace
}  // namespace vantrel
