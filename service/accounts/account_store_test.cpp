/*
 * Exercises the account store against real files: what loads, the exact bytes and permissions a
 * save leaves, survival of failed and killed saves, and both credential reads. Most tests write a
 * file, call the store and compare the returned values or the file's text. loadUsers and saveUsers
 * are called without storeMu, because no other thread here uses the files; the one concurrent
 * writer is a child process, which is reaped before its file is read.
 */
#include "account_store.hpp"
#include "constants.hpp"
#include "passwords.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::accounts {
namespace {

using testing::FileSizeLimit;

// Tests name the files without a folder and then count the entries of folder, so both must refer
// to the same place and each test must start with it empty.
class AccountStore : public testing::WorkFolder {};

// One file content and the expected outcome. count is compared only for rows that load, so refused
// rows leave it at 0.
struct LoadCase {
    const char* name;
    const char* content; // nullptr: no file
    bool loads;
    std::size_t count = 0;
};

TEST_F(AccountStore, LoadsWhatTheFormatAllowsAndRefusesTheRest) {
    // The id rows sit on both sides of each limit: 9223372036854775807 and -9223372036854775808
    // load, and one step further out in either direction is refused.
    const LoadCase cases[] = {
        {"missing file", nullptr, false},
        {"empty file", "", false},
        {"not JSON", "users", false},
        {"null", "null", true, 0},
        {"empty list", "[]", true, 0},
        {"text after the list", R"([{"id":1,"username":"a","password":"p"}] and then {garbage)", true, 1},
        {"keys in another case", R"([{"ID":2,"UserName":"b","PASSWORD":"q"}])", true, 1},
        {"extra members", R"([{"id":3,"username":"c","password":"r","email":"c@x","admin":true}])", true, 1},
        {"missing members", R"([{}])", true, 1},
        {"largest id", R"([{"id":9223372036854775807},{"id":-9223372036854775808}])", true, 2},
        {"id 1.5", R"([{"id":1.5,"username":"a","password":"p"}])", false},
        {"id as text", R"([{"id":"1","username":"a","password":"p"}])", false},
        {"id in exponent form", R"([{"id":1e2}])", false},
        {"id past the range", R"([{"id":9223372036854775808}])", false},
        {"id below the range", R"([{"id":-9223372036854775809}])", false},
        {"name not a text", R"([{"id":1,"username":5}])", false},
        {"password not a text", R"([{"id":1,"password":["p"]}])", false},
        {"object instead of a list", R"({"id":1,"username":"a"})", false},
        {"list of numbers", "[1]", false},
    };
    for (const LoadCase& c : cases) {
        // Removing the previous row's file lets a row with null content meet a file that is really
        // missing.
        std::filesystem::remove(usersFile);
        if (c.content) writeFile(usersFile, c.content);
        auto list = loadUsers(usersFile);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // name says which one failed.
        EXPECT_EQ(list.has_value(), c.loads) << c.name;
        if (list) {
            EXPECT_EQ(list->users.size(), c.count) << c.name;
        }
    }
}

// The table above compares only counts; this test looks at the decoded values.
TEST_F(AccountStore, ReadsFieldsWhateverTheirCaseAndTellsNullFromEmpty) {
    // The second account has no username or password, and the text after the array must not
    // disturb the two accounts before it.
    writeFile(usersFile, R"([{"ID":2,"UserName":"b","PASSWORD":"q","extra":1},{"id":-4}] tail)");
    auto list = loadUsers(usersFile).value();
    ASSERT_EQ(list.users.size(), 2u);
    EXPECT_FALSE(list.null);
    EXPECT_EQ(list.users[0].ID, 2);
    EXPECT_EQ(list.users[0].Username, "b");
    EXPECT_EQ(list.users[0].Password, "q");
    EXPECT_EQ(list.users[1].ID, -4);
    EXPECT_EQ(list.users[1].Username, "");

    writeFile(usersFile, "null");
    // Both files give an empty user list, so the flag is the sole difference to test.
    EXPECT_TRUE(loadUsers(usersFile)->null);
    writeFile(usersFile, "[]");
    EXPECT_FALSE(loadUsers(usersFile)->null);
}

TEST_F(AccountStore, SavesTheIndentedLayoutAtomicallyWithItsPermissions) {
    // Stored hashes are written as they are; only clear texts are hashed on the way out.
    std::vector<User> users{{1, "a<b>&c", "$argon2id$one"}, {7, "한글", "$argon2id$two"}};
    // A file that others could read, as an earlier version wrote it, is tightened by the first save.
    writeFile(usersFile, "[]");
    ::chmod(usersFile, 0644);
    // The two password texts must count as hashes for isPasswordHash. Otherwise the save would
    // replace them and the byte comparison below would fail.
    ASSERT_TRUE(saveUsers(usersFile, users));
    EXPECT_EQ(readFile(usersFile), "[\n"
                                   "  {\n"
                                   "    \"id\": 1,\n"
                                   "    \"username\": \"a\\u003cb\\u003e\\u0026c\",\n"
                                   "    \"password\": \"$argon2id$one\"\n"
                                   "  },\n"
                                   "  {\n"
                                   "    \"id\": 7,\n"
                                   "    \"username\": \"한글\",\n"
                                   "    \"password\": \"$argon2id$two\"\n"
                                   "  }\n"
                                   "]");
    // Loading the file again shows that the escapes are a matter of layout and the names come back
    // unchanged.
    auto back = loadUsers(usersFile).value().users;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Username, "a<b>&c");
    EXPECT_EQ(back[1].Username, "한글");

    struct stat info {};
    ASSERT_EQ(::stat(usersFile, &info), 0);
    // The mask drops the file-type bits, leaving the permissions that usersFileMode sets.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // An empty list must replace the longer text completely and be written as [] rather than null.
    ASSERT_TRUE(saveUsers(usersFile, {}));
    EXPECT_EQ(readFile(usersFile), "[]");
}

TEST_F(AccountStore, SaveHashesPasswordsStillInTheClear) {
    // The cost is set before the save because the m, t and p values in the expected prefix come
    // from it.
    setHashCost(interactiveHashCost());
    ASSERT_TRUE(saveUsers(usersFile, {{1, "kim", "secret"}}));
    std::string stored = loadUsers(usersFile).value().users.at(0).Password;
    EXPECT_TRUE(stored.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << stored;
    // The search covers the whole file, so the clear text may not survive in any member.
    EXPECT_EQ(readFile(usersFile).find("secret"), std::string::npos);
    EXPECT_TRUE(verifyPassword(stored, "secret"));
    EXPECT_FALSE(verifyPassword(stored, "Secret"));
}

TEST_F(AccountStore, FailedSaveLeavesTheOldListWhole) {
    const std::string old = R"([{"id":1,"username":"a","password":"$argon2id$x"}])";
    writeFile(usersFile, old);
    // The names alone take 200 * 100 = 20000 bytes, well past the 4096-byte limit, so the save has
    // to fail while writing.
    std::vector<User> many(200, User{2, std::string(100, 'n'), "$argon2id$y"});
    {
        FileSizeLimit limit(4096);
        auto saved = saveUsers(usersFile, many);
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().message.find("users.json"), std::string::npos) << saved.error().message;
    }
    // The old text must be unchanged to the byte, and the single folder entry shows that no partly
    // written file stays behind.
    EXPECT_EQ(readFile(usersFile), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A save into a missing folder fails and does not create the folder.
    EXPECT_FALSE(saveUsers("no-such-folder/users.json", many));
    EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}

TEST_F(AccountStore, SaveKilledMidwayLeavesALoadableList) {
    // Two lists of different sizes, each big enough that a save takes a while; a child saves them
    // in turn until it is killed at an arbitrary moment.
    auto listOf = [](std::size_t n, char c) {
        std::vector<User> users;
        for (std::size_t i = 0; i < n; ++i)
            users.push_back({static_cast<std::int64_t>(i + 1), std::string(60, c), "$argon2id$" + std::string(80, c)});
        return users;
    };
    // The lengths differ so that the count alone tells which list a round left; a mixture would
    // fail to parse or give another count.
    const std::vector<User> small = listOf(300, 's');
    const std::vector<User> large = listOf(3000, 'l');
    // This first save gives even a child killed before completing any save a whole list to leave
    // behind.
    ASSERT_TRUE(saveUsers(usersFile, small));

    for (int round = 0; round < 20; ++round) {
        // The child loops without end and never returns into the test framework; the signal is
        // what stops it.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool big = true;; big = !big)
                (void)saveUsers(usersFile, big ? large : small);
        }
        // The delay runs from 3 to 42 ms and differs in each of the 20 rounds: round 0 waits 3 ms,
        // round 5 waits 38 and round 6 waits 5.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + (round * 7) % 40));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child ensures that no save is still running when the file is read. The
        // status check then confirms that it died by the signal and did not exit by itself.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto list = loadUsers(usersFile);
        ASSERT_TRUE(list) << "round " << round << ": " << list.error().message;
        EXPECT_TRUE(list->users.size() == small.size() || list->users.size() == large.size()) << list->users.size();
    }
}

// The file mixes two clear-text accounts that share a name with one hashed account.
TEST_F(AccountStore, AuthenticatesAgainstSharedNamesHashesAndClearTexts) {
    std::string hash = hashPassword("three").value();
    writeFile(usersFile, R"([{"id":1,"username":"kim","password":"one"},)"
                         R"({"id":2,"username":"kim","password":"two"},)"
                         R"({"id":3,"username":"lee","password":")" +
                             hash + R"("}])");
    const std::string before = readFile(usersFile);
    EXPECT_TRUE(authenticateUser(usersFile, "kim", "one"));
    EXPECT_TRUE(authenticateUser(usersFile, "kim", "two"));
    EXPECT_TRUE(authenticateUser(usersFile, "lee", "three"));
    // The pairs try another account's password, a name in different case, the stored hash itself
    // as the password, and an unknown name. All must give the same message, so a caller cannot
    // tell them apart.
    for (auto [name, password] : {std::pair{"kim", "three"}, {"Kim", "one"}, {"lee", hash.c_str()}, {"park", "one"}}) {
        auto result = authenticateUser(usersFile, name, password);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message, "invalid credentials");
    }
    // A login reads; it never rewrites the file.
    EXPECT_EQ(readFile(usersFile), before);

    // A missing file must surface as a read error naming the file, not as wrong credentials.
    std::filesystem::remove(usersFile);
    auto missing = authenticateUser(usersFile, "kim", "one");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("users.json"), std::string::npos);
}

TEST_F(AccountStore, AdminFileMustBeOneObject) {
    // White space around the object is allowed, unlike other text after it.
    writeFile(adminFile, R"( {"UserName":"root","PassWord":"pw","note":1} )"
                         "\n");
    auto admin = loadAdminCredentials(adminFile);
    ASSERT_TRUE(admin) << admin.error().message;
    EXPECT_EQ(admin->Username, "root");
    EXPECT_EQ(admin->Password, "pw");

    // A missing password still loads, as the empty text; refusing it is left to the login handler.
    writeFile(adminFile, R"({"username":"root"})");
    EXPECT_EQ(loadAdminCredentials(adminFile)->Password, "");

    // The rows cover trailing text, a second object, an empty file, a list and a name of the wrong
    // type.
    for (const char* bad :
         {R"({"username":"root","password":"pw"} x)", R"({"username":"root"}{})", "", "[]", R"({"username":1})"}) {
        writeFile(adminFile, bad);
        EXPECT_FALSE(loadAdminCredentials(adminFile)) << bad;
    }
    std::filesystem::remove(adminFile);
    EXPECT_FALSE(loadAdminCredentials(adminFile));
}

} // namespace
} // namespace orvane::accounts
