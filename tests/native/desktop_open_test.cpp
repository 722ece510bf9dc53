// Opening and revealing stylesheets reach the desktop: a recording default application
// (desktop files and mimeapps.list in the test's own XDG folders) and a recording
// FileManager1 service on the test's own session bus (scripts/with-desktop.sh).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "gtk_loop.hpp"
#include "stylesheets/stylesheets.hpp"

namespace fs = std::filesystem;
using namespace quorvel::stylesheets;
using quorvel::testing::while_looping;

namespace {

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup' direction='in'/></method>"
    "</interface></node>";

class DesktopOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under with-desktop.sh";
        char pattern[] = "/tmp/quorvel-open.XXXXXX";
        scratch_ = ::mkdtemp(pattern);
        data_ = scratch_ / "app";
        log_ = scratch_ / "launched.log";
        // Folders of this process alone (GLib reads them once, at its first use), so tests
        // running side by side never meet each other's applications.
        const fs::path data_home = scratch_ / "data", config_home = scratch_ / "config";
        g_setenv("XDG_DATA_HOME", data_home.c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", config_home.c_str(), TRUE);
        const fs::path recorder = scratch_ / "record.sh";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$2\" >> '" << log_.string() << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        const fs::path applications = data_home / "applications";
        fs::create_directories(applications);
        for (const char* role : {"css", "text", "folder"}) {
            std::ofstream(applications / ("quorvel-test-" + std::string(role) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=Recorder " << role << "\nExec=" << recorder.string() << " "
                << role << " %f\nMimeType=text/css;text/plain;inode/directory;\n";
        }
        fs::create_directories(config_home);
        std::ofstream(config_home / "mimeapps.list")
            << "[Default Applications]\ntext/css=quorvel-test-css.desktop\n"
            << "text/plain=quorvel-test-text.desktop\ninode/directory=quorvel-test-folder.desktop\n";
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // The launches recorded so far, waiting a little for one to arrive.
    std::vector<std::string> launched(std::size_t expected) const {
        std::vector<std::string> lines;
        for (int wait = 0; wait < 100 && lines.size() < expected; ++wait) {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }

    fs::path scratch_, data_, log_;
};

std::string uri_of(const fs::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string text = uri;
    g_free(uri);
    g_object_unref(file);
    return text;
}

// Owns org.freedesktop.FileManager1 on the session bus while it lives, recording ShowItems.
class RecordingFileManager {
public:
    RecordingFileManager() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<RecordingFileManager*>(data);
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) self->shown.push_back(uri);
                g_variant_iter_free(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
        // Until the bus has given us the name, a call would go unanswered.
        while_looping([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    }
    ~RecordingFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_object_unref(bus_);
        while_looping([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    }
    std::vector<std::string> shown;

private:
    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
};

TEST_F(DesktopOpen, OpensAStylesheetWithTheDefaultApplicationForCss) {
    auto made = create_stylesheet(data_, "Book; $(touch pwned) 'one'", "body { color: black }\n");
    ASSERT_TRUE(made) << made.error();
    auto opened = open_stylesheet(data_, *made);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(launched(1), std::vector<std::string>{"css " + (data_ / "Styles" / *made).string()});
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DesktopOpen, AMissingStylesheetFailsWithTheSecondAttemptsText) {
    auto opened = open_stylesheet(data_, "gone.css");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "could not open " + (data_ / "Styles" / "gone.css").string() + ": no such file");
    EXPECT_TRUE(launched(0).empty());
}

// One test, so no other test process owns or calls FileManager1 on the shared bus meanwhile;
// calls of other tests' hosts to it are told apart by their folder.
TEST_F(DesktopOpen, RevealsInTheFileManagerOrElseOpensTheFolder) {
    ASSERT_TRUE(create_stylesheet(data_, "Shown", ""));
    auto unserved = reveal_stylesheet(data_, std::string("Shown.css"));
    ASSERT_TRUE(unserved) << unserved.error();
    EXPECT_EQ(launched(1), std::vector<std::string>{"folder " + (data_ / "Styles").string()});

    RecordingFileManager manager;
    while_looping([&] {
        auto file = reveal_stylesheet(data_, std::string("Shown.css"));
        EXPECT_TRUE(file) << file.error();
        fs::remove_all(data_);
        auto folder = reveal_stylesheet(data_, std::nullopt);
        EXPECT_TRUE(folder) << folder.error();
    });
    std::vector<std::string> ours;
    for (const std::string& uri : manager.shown) {
        if (uri.starts_with(uri_of(scratch_))) ours.push_back(uri);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{uri_of(data_ / "Styles" / "Shown.css"), uri_of(data_ / "Styles")}));
    EXPECT_TRUE(fs::is_directory(data_ / "Styles"));  // made again for the folder's reveal
    EXPECT_EQ(launched(1).size(), 1u);                // nothing opened besides the first time
}

}  // namespace
