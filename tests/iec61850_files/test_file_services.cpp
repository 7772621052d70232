// The MMS file services over a real association, on a file store in a
// directory of the test's own.
#include "file_client.h"
#include "server_fixture.h"
#include "tshark_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <climits>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vektest;

namespace {

// ISO 9506-2 error classes and codes the file services answer with.
constexpr uint32_t kFileClass = 11;
// A code has meaning only together with its class: these four belong to the file class, the ones
// below to the resource and definition classes.
constexpr int64_t kNameSyntax = 3, kPositionInvalid = 5, kAccessDenied = 6, kNonExistent = 7;
constexpr uint32_t kResourceClass = 3;
constexpr int64_t kCapabilityUnavailable = 4;
constexpr uint32_t kDefinitionClass = 2;
constexpr int64_t kObjectUndefined = 1;

const std::string kSecret = "outside the file store";

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream is closed at the end of the statement, so the content is on file before
    // the next step looks at it.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    // lstat looks at a link itself, not at its target, so a symbolic link counts as existing even
    // if it points nowhere.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Makes content in which a lost, repeated or misplaced piece shows. The letters step by 7 and
// shift by one more every 251 bytes: index 0 gives A, index 1 gives H, and index 251 gives (1757 +
// 1) % 26 = 16, a Q, where the plain step would give P.
std::string pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return s;
}

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string describe(const FileResult& r)
{
    return "kind " + std::to_string(static_cast<int>(r.reply.kind)) + " class " +
           std::to_string(r.reply.errorClass) + " code " + std::to_string(r.reply.errorCode);
}

// Uses EXPECT rather than ASSERT, so a loop over many names goes on after a mismatch, and what
// tells which case it was.
void expectError(const FileResult& r, uint32_t cls, int64_t code, const std::string& what)
{
    EXPECT_EQ(r.reply.kind, MmsReply::Kind::Error) << what << ": " << describe(r);
    EXPECT_EQ(r.reply.errorClass, cls) << what << ": " << describe(r);
    EXPECT_EQ(r.reply.errorCode, code) << what << ": " << describe(r);
}

// Gives each test a fresh temporary directory with a small store in vmd-filestore and a secret
// file beside it, outside the store. The directory becomes the working directory of the process,
// and the server, one association and its file client are started on top of that.
class FileStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home_ = cwd;
        std::string tmpl = ::testing::TempDir() + "vekfiles-XXXXXX";
        // mkdtemp replaces the six X in place, which is why it gets the string's own buffer.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The paths from here on are relative, and the store belongs to the working directory, so
        // this has to precede both the files and the server.
        ASSERT_EQ(chdir(dir_.c_str()), 0);

        writeFile("secret.txt", kSecret);
        ASSERT_EQ(mkdir("vmd-filestore", 0755), 0);
        ASSERT_EQ(mkdir("vmd-filestore/sub", 0755), 0);
        writeFile("vmd-filestore/hello.txt", "hello");
        writeFile("vmd-filestore/big.bin", pattern(10000));
        writeFile("vmd-filestore/sub/inner.txt", "inner");
        // The links cover different ways out: a relative one to the secret, an absolute one, one
        // to the folder above the store, and one that starts a level deeper and so needs two steps
        // up.
        ASSERT_EQ(symlink("../secret.txt", "vmd-filestore/linkout"), 0);
        ASSERT_EQ(symlink((dir_ + "/secret.txt").c_str(), "vmd-filestore/abslink"), 0);
        ASSERT_EQ(symlink("..", "vmd-filestore/linkdir"), 0);
        ASSERT_EQ(symlink("../../secret.txt", "vmd-filestore/sub/linkout"), 0);

        server_ = std::make_unique<RunningServer>();
        client_ = server_->associate();
        files_ = std::make_unique<FileClient>(*client_);
    }

    void TearDown() override
    {
        // Taken down in reverse order: the file client holds a reference to the MMS client, which
        // in turn is connected to the server.
        files_.reset();
        client_.reset();
        server_.reset();
        // The process leaves the directory before it is deleted, so the next test can start from a
        // valid working directory.
        ASSERT_EQ(chdir(home_.c_str()), 0);
        // FTW_DEPTH visits the contents before their folder, since remove fails on a folder that
        // is not empty. FTW_PHYS keeps the walk from following links; linkdir points to the parent
        // and would lead it out of the store. At most 16 descriptors are used.
        nftw(
            dir_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    std::string home_, dir_;
    std::unique_ptr<RunningServer> server_;
    std::unique_ptr<MmsTestClient> client_;
    std::unique_ptr<FileClient> files_;
};

std::vector<std::string> namesOf(const std::vector<FileEntry>& entries)
{
    std::vector<std::string> names;
    for (const FileEntry& e : entries)
        names.push_back(e.name);
    return names;
}

TEST_F(FileStore, DirectoryListsFilesAndFoldersSortedWithoutLinks)
{
    std::vector<FileEntry> entries;
    bool more = true;
    // Without a name the request lists the root of the store.
    ASSERT_TRUE(files_->directory(nullptr, nullptr, entries, more).ok());
    EXPECT_FALSE(more);
    // The three links in the root are missing from the list, and the folder is marked by a slash
    // at its end.
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"big.bin", "hello.txt", "sub/"}));
    // An ASSERT, because the lines below index into the vector.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].size, 10000u);
    EXPECT_EQ(entries[1].size, 5u);
    EXPECT_EQ(entries[1].lastModified.size(), 15u) << entries[1].lastModified; // YYYYMMDDhhmmssZ
    EXPECT_EQ(entries[1].lastModified.back(), 'Z');

    entries.clear();
    const std::string sub = "sub";
    ASSERT_TRUE(files_->directory(&sub, nullptr, entries, more).ok());
    // Names are given from the root of the store, not from the listed folder, so they can be
    // passed to open as they are.
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"sub/inner.txt"}));

    entries.clear();
    const std::string one = "hello.txt";
    ASSERT_TRUE(files_->directory(&one, nullptr, entries, more).ok());
    // A name that is a file gives a listing with that one entry.
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"hello.txt"}));
}

TEST_F(FileStore, DirectoryPagesWithinASmallPduAndContinuesAfterTheLastName)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        char name[64];
        // Each name has 35 characters, so 120 of them take 4200 bytes. With a PDU of 1000 bytes
        // that needs at least five pages, which is why more than three are expected below.
        snprintf(name, sizeof name, "sub/record-with-a-long-name-%03d.dat", i);
        writeFile(std::string("vmd-filestore/") + name, "x");
        expected.push_back(name);
    }
    expected.push_back("sub/inner.txt");
    // The server lists by name, and inner.txt, added last, sorts before the records.
    std::sort(expected.begin(), expected.end());

    auto small = server_->associate(1000);
    FileClient files(*small);
    std::vector<FileEntry> entries;
    int pages = 0;
    const std::string sub = "sub";
    ASSERT_TRUE(files.directoryAll(&sub, entries, pages).ok());
    EXPECT_EQ(namesOf(entries), expected);
    EXPECT_GT(pages, 3);
}

TEST_F(FileStore, ReadGivesTheWholeFileInPiecesThatFitThePdu)
{
    auto small = server_->associate(1000);
    FileClient files(*small);
    int32_t id = 0;
    uint64_t size = 0;
    ASSERT_TRUE(files.open("big.bin", 0, id, size).ok());
    EXPECT_EQ(size, 10000u);
    std::vector<uint8_t> content, chunk;
    bool more = true;
    int reads = 0;
    // The limit of 100 ends the loop if the server were to report more data for ever; the
    // comparison of the contents then fails.
    while (more && reads < 100) {
        const FileResult r = files.read(id, chunk, more);
        ASSERT_TRUE(r.ok()) << describe(r);
        EXPECT_LE(chunk.size(), 1000u);
        content.insert(content.end(), chunk.begin(), chunk.end());
        ++reads;
    }
    EXPECT_EQ(text(content), pattern(10000));
    // 10000 bytes in pieces of at most 1000 need ten reads or more.
    EXPECT_GE(reads, 10);
    ASSERT_TRUE(files.close(id).ok());
    // After the close the id is no longer defined, so the error comes from the definition class
    // and not from the file class.
    expectError(files.read(id, chunk, more), kDefinitionClass, kObjectUndefined, "read after close");
    expectError(files.close(id), kDefinitionClass, kObjectUndefined, "second close");
}

TEST_F(FileStore, OpenStartsAtTheInitialPosition)
{
    int32_t id = 0;
    uint64_t size = 0;
    ASSERT_TRUE(files_->open("big.bin", 9990, id, size).ok());
    std::vector<uint8_t> chunk;
    bool more = true;
    ASSERT_TRUE(files_->read(id, chunk, more).ok());
    // From position 9990 ten bytes remain. They fit one response, which must already say that
    // nothing follows, without a further empty read.
    EXPECT_EQ(text(chunk), pattern(10000).substr(9990));
    EXPECT_FALSE(more);
    ASSERT_TRUE(files_->close(id).ok());

    ASSERT_TRUE(files_->open("hello.txt", 5, id, size).ok()); // at the end: nothing to read
    ASSERT_TRUE(files_->read(id, chunk, more).ok());
    EXPECT_TRUE(chunk.empty());
    EXPECT_FALSE(more);
    // hello.txt has five bytes: position 5 is its end and still accepted, 6 is the first one
    // refused.
    expectError(files_->open("hello.txt", 6, id, size), kFileClass, kPositionInvalid,
                "beyond the end");
}

TEST_F(FileStore, DeleteRemovesOnlyARegularFileInTheStore)
{
    ASSERT_TRUE(files_->remove("hello.txt").ok());
    EXPECT_FALSE(exists("vmd-filestore/hello.txt"));
    // The second delete shows that the name is really gone from the server's view, not just from
    // the directory read by the test.
    expectError(files_->remove("hello.txt"), kFileClass, kNonExistent, "deleted twice");
    // The folder must be refused and its contents left alone, which the next line checks.
    expectError(files_->remove("sub"), kFileClass, kAccessDenied, "a folder");
    EXPECT_TRUE(exists("vmd-filestore/sub/inner.txt"));
    ASSERT_TRUE(files_->remove("sub/inner.txt").ok());
    EXPECT_FALSE(exists("vmd-filestore/sub/inner.txt"));
}

// Names that must not reach anything outside the store, or are no names.
struct Escape {
    // Goes into the failure message, since some of the names are empty, very long or hold a NUL.
    const char* label;
    std::string name;
    // The code expected within the file class, the same for open and for delete.
    int64_t code;
};

// Names with a parent step are refused even if they would end inside the store, as
// sub/../hello.txt does. The name with a NUL needs its length, 9 + 1 + 17 = 27; built from the
// literal alone it would stop at the NUL and become the valid hello.txt. Names with bad syntax get
// a code of their own, and so do names that are merely missing.
std::vector<Escape> escapes()
{
    return {
        {"parent", "../secret.txt", kAccessDenied},
        {"parent inside a path", "sub/../../secret.txt", kAccessDenied},
        {"parent back into the store", "sub/../hello.txt", kAccessDenied},
        {"absolute", "/etc/passwd", kAccessDenied},
        {"link out", "linkout", kAccessDenied},
        {"absolute link", "abslink", kAccessDenied},
        {"link to a folder outside", "linkdir/secret.txt", kAccessDenied},
        {"link out of a sub folder", "sub/linkout", kAccessDenied},
        {"component too long", std::string(300, 'a'), kNameSyntax},
        {"name too long", "sub/" + std::string(2000, 'b'), kNameSyntax},
        {"NUL inside", std::string("hello.txt\0/../../secret.txt", 27), kNameSyntax},
        {"empty", "", kNameSyntax},
        {"not there", "missing.txt", kNonExistent},
        {"folder not there", "nosuch/hello.txt", kNonExistent},
    };
}

TEST_F(FileStore, NoNameReachesOutsideTheRoot)
{
    for (const Escape& e : escapes()) {
        int32_t id = 0;
        uint64_t size = 0;
        expectError(files_->open(e.name, 0, id, size), kFileClass, e.code,
                    std::string("open ") + e.label);
        expectError(files_->remove(e.name), kFileClass, e.code, std::string("delete ") + e.label);
    }
    // The error codes alone would not prove that nothing happened, so the files are checked too:
    // the secret has its content, the link was not deleted in place of its target, and hello.txt
    // survived the names that contain it.
    EXPECT_EQ(readFile("secret.txt"), kSecret);
    EXPECT_TRUE(exists("vmd-filestore/linkout"));
    EXPECT_TRUE(exists("vmd-filestore/hello.txt"));
}

TEST_F(FileStore, DirectoryRefusesNamesOutsideTheRoot)
{
    // linkdir/vmd-filestore leads back to the store itself and is refused all the same, because
    // the way there goes through a link.
    const Escape cases[] = {
        {"parent", "..", kAccessDenied},
        {"absolute", "/", kAccessDenied},
        {"link to a folder outside", "linkdir", kAccessDenied},
        {"through a link", "linkdir/vmd-filestore", kAccessDenied},
        {"link out", "linkout", kAccessDenied},
        {"not there", "nosuch", kNonExistent},
    };
    for (const Escape& e : cases) {
        std::vector<FileEntry> entries;
        bool more = false;
        expectError(files_->directory(&e.name, nullptr, entries, more), kFileClass, e.code,
                    e.label);
        // A refusal must not bring along entries of the folder it refuses.
        EXPECT_TRUE(entries.empty()) << e.label;
    }
}

TEST_F(FileStore, AtMostFiveFilesOpenPerAssociation)
{
    std::vector<int32_t> ids;
    // The same file is opened five times, so the limit counts open files and not different names.
    for (int i = 0; i < 5; ++i) {
        int32_t id = 0;
        uint64_t size = 0;
        ASSERT_TRUE(files_->open("hello.txt", 0, id, size).ok()) << i;
        ids.push_back(id);
    }
    // unique finds only neighbours that are equal, so the ids have to be sorted first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "FRSM ids repeat";

    int32_t id = 0;
    uint64_t size = 0;
    // The sixth open fails for lack of room, not because of its name, hence the resource class.
    expectError(files_->open("hello.txt", 0, id, size), kResourceClass, kCapabilityUnavailable,
                "sixth file");

    // Another association has its own five.
    auto other = server_->associate();
    FileClient otherFiles(*other);
    // The first association still has its five files open at this point, so the limit cannot be
    // shared between the two.
    ASSERT_TRUE(otherFiles.open("big.bin", 0, id, size).ok());

    // Closing one makes room again.
    ASSERT_TRUE(files_->close(ids[2]).ok());
    ASSERT_TRUE(files_->open("sub/inner.txt", 0, id, size).ok());
    std::vector<uint8_t> data;
    bool more = true;
    // Reading through the new id shows that the freed place serves the new file, not what was open
    // there before.
    ASSERT_TRUE(files_->read(id, data, more).ok());
    EXPECT_EQ(text(data), "inner");
}

TEST_F(FileStore, FilesStillOpenCloseWithTheAssociation)
{
    // Taken before the association exists, so its connection must be gone as well for the count to
    // return to this value.
    const int before = openDescriptors();
    {
        auto c = server_->associate();
        FileClient f(*c);
        for (int i = 0; i < 5; ++i) {
            int32_t id = 0;
            uint64_t size = 0;
            ASSERT_TRUE(f.open("big.bin", 0, id, size).ok());
        }
        // At least five more for the files; the connection adds its own, so no exact number is
        // expected.
        EXPECT_GE(openDescriptors(), before + 5);
        // Vanishes without releasing.
        c->close();
    }
    int now = openDescriptors();
    // The server notices the lost connection in its own time. The loop gives it up to 200 times 20
    // ms, 4 seconds, and ends early once the count is back.
    for (int i = 0; i < 200 && now > before; ++i) {
        usleep(20000);
        now = openDescriptors();
    }
    EXPECT_EQ(now, before);
}

TEST_F(FileStore, FileThatIsNoRegularFileIsRefused)
{
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
    // server that opened it that way would hang instead of answering.
    ASSERT_EQ(mkfifo("vmd-filestore/pipe", 0600), 0);
    int32_t id = 0;
    uint64_t size = 0;
    expectError(files_->open("pipe", 0, id, size), kFileClass, kAccessDenied, "fifo");
    expectError(files_->open("sub", 0, id, size), kFileClass, kAccessDenied, "folder");
    expectError(files_->remove("pipe"), kFileClass, kAccessDenied, "delete fifo");
}

TEST_F(FileStore, NameEndingInASlashNamesAFolderNeverAFile)
{
    // With a slash, or a slash and a dot, at the end the name asks for a folder. An existing file
    // or folder is then denied, while a name that is missing with or without the slash stays
    // non-existent.
    struct Case {
        const char* name;
        int64_t code;
    } const cases[] = {
        {"hello.txt/", kAccessDenied},
        {"hello.txt//", kAccessDenied},
        {"hello.txt/.", kAccessDenied},
        {"sub/inner.txt/", kAccessDenied},
        {"sub/", kAccessDenied},
        {"missing.txt/", kNonExistent},
    };
    for (const Case& c : cases) {
        int32_t id = 0;
        uint64_t size = 0;
        expectError(files_->open(c.name, 0, id, size), kFileClass, c.code,
                    std::string("open ") + c.name);
        expectError(files_->remove(c.name), kFileClass, c.code, std::string("delete ") + c.name);
    }
    // The files themselves are still there and open by their names.
    for (const char* name : {"hello.txt", "sub/inner.txt"}) {
        // Opening by the plain name proves that none of the deletes above took the file away.
        int32_t id = 0;
        uint64_t size = 0;
        const FileResult r = files_->open(name, 0, id, size);
        EXPECT_EQ(r.reply.kind, MmsReply::Kind::Response) << name << ": " << describe(r);
        EXPECT_EQ(files_->close(id).reply.kind, MmsReply::Kind::Response) << name;
    }
}

TEST_F(FileStore, ExchangesDecodeInTshark)
{
    // The capture is written beside the store and not into it, so it does not add to the three
    // entries listed below, and TearDown removes it with the directory.
    const std::string capture = dir_ + "/files.pcapng";
    std::vector<FileEntry> entries;
    std::vector<uint8_t> content;
    {
        // Started before the new association, so that its set-up is in the capture and tshark can
        // follow the layers from the start.
        TsharkCapture tshark(server_->port(), capture);
        ASSERT_TRUE(tshark.started());
        auto c = server_->associate();
        FileClient f(*c);
        bool more = false;
        // The listing comes before the delete of big.bin, so it has three entries, the number
        // looked for in the decoded text.
        ASSERT_TRUE(f.directory(nullptr, nullptr, entries, more).ok());
        ASSERT_TRUE(f.fetch("hello.txt", content).ok());
        ASSERT_TRUE(f.remove("big.bin").ok());
        int32_t id = 0;
        uint64_t size = 0;
        // The refused open puts an error reply into the capture, where it must show as class file
        // (11).
        expectError(f.open("../secret.txt", 0, id, size), kFileClass, kAccessDenied, "escape");
        // The association is released and the capture stopped before decoding, so the file is
        // complete when tshark reads it.
        c->release();
        tshark.stop();
        const std::string text = tshark.decode({"-V"});
        EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
        // The services are looked for by name and the values by content: 5 is the size of
        // hello.txt, and the name that was refused must appear as it was sent.
        for (const char* seen : {"fileDirectory", "fileOpen", "fileRead", "fileClose", "fileDelete",
                                 "hello.txt", "big.bin", "sub/", "../secret.txt",
                                 "sizeOfFile: 5", "listOfDirectoryEntry: 3 items", "errorClass: file (11)"})
            EXPECT_NE(text.find(seen), std::string::npos) << seen << " not in\n" << text;
        const std::string data = tshark.decode({"-T", "fields", "-e", "mms.fileData"});
        // The file data is printed as hex digits: 68 65 6c 6c 6f are the letters of hello.
        EXPECT_NE(data.find("68656c6c6f"), std::string::npos) << data; // "hello"
    }
}

// A plain TEST, since the FileStore fixture would create the very folder that has to be missing
// here.
TEST(FileStoreRoot, WithoutARootEveryNameIsNonExistent)
{
    // Run where no file store exists: the names resolve to nothing.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string tmpl = ::testing::TempDir() + "vekfiles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Changed before the server starts, so that it runs in an empty directory from the beginning.
    ASSERT_EQ(chdir(tmpl.c_str()), 0);
    {
        // The inner block ends the client and the server before the working directory is changed
        // back and the temporary one removed.
        RunningServer server;
        auto c = server.associate();
        FileClient f(*c);
        std::vector<FileEntry> entries;
        bool more = false;
        // Even the request without a name, which lists the root elsewhere, has nothing to list and
        // gets the same error as a missing file.
        expectError(f.directory(nullptr, nullptr, entries, more), kFileClass, kNonExistent,
                    "no root");
        int32_t id = 0;
        uint64_t size = 0;
        expectError(f.open("hello.txt", 0, id, size), kFileClass, kNonExistent, "no root");
    }
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(tmpl.c_str());
}

} // namespace
