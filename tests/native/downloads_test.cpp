// The save and error dialogs, shown for real on the test's GTK loop. The save dialog is
// driven from outside through the accessibility bus (tools/drive_save_dialog.py), the way
// a user's clicks reach it.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "downloads/downloads.hpp"
#include "gtk_loop.hpp"

namespace fs = std::filesystem;
using quorvel::Bytes;
using quorvel::downloads::save_export;
using quorvel::downloads::show_export_error;
using quorvel::downloads::suggested_export_name;
using quorvel::testing::run_on_loop;
using quorvel::testing::while_looping;

namespace {

TEST(SuggestedExportName, KeepsOnlyASafeLastPart) {
    // Both slash and backslash separate folders, and only the last part stays. A name that is
    // empty, blank or ends in a separator falls back to "quorvel-export", while spaces around a
    // real name are kept. The explicit length 7 is needed because the zero byte would otherwise
    // end the string after "a".
    const std::pair<std::string, std::string> cases[] = {
        {"reports/Chapter 1.pdf", "Chapter 1.pdf"},
        {"a\\b\\c.docx", "c.docx"},
        {"", "quorvel-export"},
        {"   ", "quorvel-export"},
        {"drafts/", "quorvel-export"},
        {std::string("a\0b.pdf", 7), "ab.pdf"},
        {" My Book.epub ", " My Book.epub "},
        {"../../.bashrc", ".bashrc"},
    };
    for (const auto& [name, suggested] : cases) EXPECT_EQ(suggested_export_name(name), suggested) << name;
}

// Blocks until the script ends, so it must run on a thread other than the one turning the GTK
// loop, which the dialog needs in order to respond. The script gets this process's id and the
// action, and its error output is merged into the returned text so that a failed assertion can
// show it.
std::string drive(const std::string& action) {
    const fs::path script = fs::path(__FILE__).parent_path() / "tools" / "drive_save_dialog.py";
    std::string out;
    // Debian's own Python carries the GObject bindings of the accessibility library.
    FILE* pipe = popen(
        ("/usr/bin/python3 '" + script.string() + "' " + std::to_string(getpid()) + " " + action + " 2>&1").c_str(),
        "r");
    char buffer[1024];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose waits for the script and gives its exit status. A pipe that never opened counts as a
    // failure too.
    int status = pipe ? pclose(pipe) : -1;
    if (status != 0) {
        // Whatever went wrong, close the dialogs so the waiting save answers and the test ends.
        run_on_loop([] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item != nullptr; item = item->next) {
                if (GTK_IS_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
            }
            // Frees only the list; the windows in it belong to GTK.
            g_list_free(windows);
        });
        out += "driver failed\n";
    }
    return out;
}

// A file that cannot be opened reads as empty, so an empty result alone does not prove that the
// file exists.
Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folders are set up once for the whole suite, because GLib remembers its configuration
// folder, and are emptied before each test. The dialog then starts in a known Downloads folder
// without files from an earlier test.
class SaveDialog : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only inside the private desktop of scripts/with-desktop.sh: should GLib have read the
        // configuration folder already, the user-dirs file below lands in that one.
        ASSERT_NE(getenv("QUORVEL_DESKTOP_COMMAND"), nullptr) << "run under scripts/with-desktop.sh";
        // A folder of this process's own: ctest runs the tests side by side.
        char pattern[] = "/tmp/quorvel-downloads-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        setenv("XDG_CONFIG_HOME", (fs::path(pattern) / "config").c_str(), 1);
        downloads_ = fs::path(pattern) / "Downloads";
        fs::create_directories(downloads_);
        // Asks GLib for the folder instead of reusing the path set above, so the file goes where
        // GLib will look for it.
        fs::create_directories(g_get_user_config_dir());
        std::ofstream(fs::path(g_get_user_config_dir()) / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"" << downloads_.string() << "\"\n";
        // GLib caches the special folders, so it has to read them again to notice the new
        // Downloads entry.
        g_reload_user_special_dirs_cache();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "the dialogs need a display";
    }
    static void TearDownTestSuite() { fs::remove_all(downloads_.parent_path()); }
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(downloads_)) fs::remove_all(entry.path());
    }

    struct Outcome {
        // Starts as a success without a path, the same value a cancelled dialog gives.
        quorvel::Result<std::optional<std::string>> answer = std::optional<std::string>();
        std::string driver;
    };
    Outcome save(const std::string& name, const Bytes& bytes, const std::string& action) {
        Outcome outcome;
        while_looping([&] {
            // The driver has to be started first, since save_export does not return until the
            // dialog is answered. It writes into outcome by reference, so it is joined before
            // outcome is returned.
            std::thread driver([&] { outcome.driver = drive(action); });
            outcome.answer = save_export(name, bytes, run_on_loop);
            driver.join();
        });
        return outcome;
    }

    static inline fs::path downloads_;
};

TEST_F(SaveDialog, OffersTheSafeNameInDownloadsAndWritesTheExactBytes) {
    // The zero byte, 255 and the line-ending bytes would expose writing that stops at a terminator
    // or translates text. The second case is an export with no bytes at all.
    const Bytes cases[] = {{'%', 'P', 'D', 'F', 0, 255, 10, 13}, {}};
    for (const auto& bytes : cases) {
        // Without this the second round would meet the first round's file, and the dialog would
        // ask about replacing it.
        fs::remove(downloads_ / "Chapter 1.pdf");
        auto outcome = save("reports/Chapter 1.pdf", bytes, "save");
        // The line break in the search makes the offered name end there, so a longer name would
        // not match.
        EXPECT_NE(outcome.driver.find("name=Chapter 1.pdf\n"), std::string::npos) << outcome.driver;
        ASSERT_TRUE(outcome.answer.ok()) << outcome.answer.error();
        ASSERT_TRUE(outcome.answer->has_value()) << outcome.driver;
        // The first star unwraps the result, the second the optional path inside it.
        EXPECT_EQ(fs::path(**outcome.answer), downloads_ / "Chapter 1.pdf");
        EXPECT_EQ(read_all(downloads_ / "Chapter 1.pdf"), bytes);
    }
}

TEST_F(SaveDialog, CancelAnswersNothingAndWritesNothing) {
    auto outcome = save("notes.md", {'x'}, "cancel");
    ASSERT_TRUE(outcome.answer.ok());
    EXPECT_FALSE(outcome.answer->has_value()) << outcome.driver;
    EXPECT_TRUE(fs::is_empty(downloads_));
}

TEST_F(SaveDialog, AsksBeforeReplacingAnExistingFile) {
    std::ofstream(downloads_ / "Book.docx") << "old";
    // Declining the replacement ends like a cancel: a success without a path, with the old bytes
    // left in place. The second save then meets that same file.
    auto kept = save("Book.docx", {'n', 'e', 'w'}, "keep");
    EXPECT_NE(kept.driver.find("asked before replacing"), std::string::npos) << kept.driver;
    ASSERT_TRUE(kept.answer.ok());
    EXPECT_FALSE(kept.answer->has_value());
    EXPECT_EQ(read_all(downloads_ / "Book.docx"), (Bytes{'o', 'l', 'd'}));

    auto replaced = save("Book.docx", {'n', 'e', 'w'}, "replace");
    EXPECT_NE(replaced.driver.find("asked before replacing"), std::string::npos) << replaced.driver;
    ASSERT_TRUE(replaced.answer.ok());
    EXPECT_TRUE(replaced.answer->has_value());
    EXPECT_EQ(read_all(downloads_ / "Book.docx"), (Bytes{'n', 'e', 'w'}));
}

TEST(ErrorDialog, ShowsTheMessageAsPlainTextUnderItsTitle) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Holds both markup tags and printf directives, so the comparison fails if the message is
    // parsed as either.
    const std::string message = "100% <b>broken</b> %s %n";
    std::string title, text;
    // Starts as TRUE so that the last check passes only if the dialog was found and its property
    // read.
    gboolean markup = TRUE;
    std::atomic<bool> answered = false;
    // Reads the alert the way it is shown, then dismisses it like its button would.
    auto inspect = [&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            // The list can also hold other or hidden toplevel windows, which are passed over.
            if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
            gchar* shown = nullptr;
            // g_object_get hands out a copy of the text, which is why it is freed below, while the
            // title stays owned by the window.
            g_object_get(item->data, "text", &shown, "use-markup", &markup, nullptr);
            text = shown != nullptr ? shown : "";
            g_free(shown);
            title = gtk_window_get_title(GTK_WINDOW(item->data));
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
        }
        g_list_free(windows);
    };
    while_looping([&] {
        std::thread dismiss([&] {
            // Gives show_export_error, called meanwhile below, time to bring up its dialog. The
            // inspection then goes through run_on_loop, because GTK widgets may only be touched
            // from the loop's thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run_on_loop(inspect);
        });
        EXPECT_TRUE(show_export_error(message, run_on_loop).ok());
        answered = true;
        // The thread uses locals of this test by reference and must end before they are read or
        // destroyed.
        dismiss.join();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(title, "Export failed");
    EXPECT_EQ(text, "The export could not be finished.\n\n" + message);
    EXPECT_FALSE(markup);
}

}  // namespace
