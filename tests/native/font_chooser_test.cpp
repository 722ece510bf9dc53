// The font chooser shown for real on the test's GTK loop and driven from outside through the
// accessibility bus (tools/drive_font_chooser.py), the way a user's clicks reach it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_loop.hpp"
#include "platform/font_chooser.hpp"

namespace fs = std::filesystem;
using quorvel::platform::show_font_chooser;
using quorvel::testing::run_on_loop;

namespace {

// Runs the driver while the loop turns; answers its output.
std::string drive(const std::string& arguments) {
    const fs::path script = fs::path(__FILE__).parent_path() / "tools" / "drive_font_chooser.py";
    std::string out;
    bool done = false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread worker([&] {
        FILE* pipe =
            popen(("/usr/bin/python3 '" + script.string() + "' " + std::to_string(getpid()) + " " + arguments + " 2>&1")
                      .c_str(),
                  "r");
        char buffer[1024];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        run_on_loop([&] {
            done = true;
            g_main_loop_quit(loop);
        });
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    // The driver's last click may still be on its way; let it land, then close whatever is
    // left so no chooser stays for the next test.
    for (int turn = 0; turn < 50; ++turn) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(10000);
    }
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data)) gtk_widget_destroy(GTK_WIDGET(item->data));
    }
    g_list_free(windows);
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_TRUE(done);
    return out;
}

class FontChooser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_setenv("GTK_A11Y", "atspi", TRUE);
        g_setenv("NO_AT_BRIDGE", "0", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }
};

TEST_F(FontChooser, OpensPresetToTheFamilyAndReportsNothingForIt) {
    std::vector<std::string> picks;
    show_font_chooser("  liberation serif ", [&](const std::string& family) { picks.push_back(family); });
    const std::string out = drive("preset");
    EXPECT_NE(out.find("selected=Liberation Serif"), std::string::npos) << out;
    EXPECT_TRUE(picks.empty());
}

TEST_F(FontChooser, APickReachesTheNewestListenerOnly) {
    std::vector<std::string> first, second;
    show_font_chooser("Liberation Serif", [&](const std::string& family) { first.push_back(family); });
    show_font_chooser("", [&](const std::string& family) { second.push_back(family); });
    const std::string out = drive("pick 'Liberation Mono'");
    EXPECT_NE(out.find("activated Liberation Mono"), std::string::npos) << out;
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"Liberation Mono"}) << out;
}

TEST_F(FontChooser, OffersNoGenericAlias) {
    show_font_chooser("", [](const std::string&) {});
    const std::string out = drive("families");
    EXPECT_NE(out.find("family=Liberation Serif"), std::string::npos) << out;
    for (const char* alias : {"family=Sans\n", "family=Serif\n", "family=Monospace\n", "family=System-ui\n"})
        EXPECT_EQ(out.find(alias), std::string::npos) << alias << out;
}

}  // namespace
