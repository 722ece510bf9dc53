// Printing through the real WebKitGTK print path on the test's own GTK loop, and reading the
// page geometry out of print HTML.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_loop.hpp"
#include "platform/print.hpp"
#include "print_pdf/page_geometry.hpp"
#include "print_pdf/print_pdf.hpp"

namespace fs = std::filesystem;
using quorvel::Bytes;
using quorvel::Result;
using quorvel::print_pdf::page_geometry_of;
using quorvel::print_pdf::print_html_pdf;
using quorvel::testing::run_on_loop;

namespace {

struct GeometryCase {
    const char* name;
    std::string html;
    // Millimetres, with the margins in CSS order: top, right, bottom, left.
    double width, height, top, right, bottom, left;
};

class PageGeometry : public testing::TestWithParam<GeometryCase> {};

// The tolerance of 0.01 mm absorbs rounding when inches, points and centimetres are converted.
TEST_P(PageGeometry, ReadsTheUnselectedPageRulesOfTheStyleElements) {
    const auto& c = GetParam();
    auto page = page_geometry_of(c.html);
    EXPECT_NEAR(page.width_mm, c.width, 0.01);
    EXPECT_NEAR(page.height_mm, c.height, 0.01);
    EXPECT_NEAR(page.margin_top_mm, c.top, 0.01);
    EXPECT_NEAR(page.margin_right_mm, c.right, 0.01);
    EXPECT_NEAR(page.margin_bottom_mm, c.bottom, 0.01);
    EXPECT_NEAR(page.margin_left_mm, c.left, 0.01);
}

std::string styled(const std::string& css) {
    return "<html><head><style>" + css + "</style></head><body></body></html>";
}

// Some cases worked through: a margin of "25mm 20mm 30mm" has no left value, so left takes the
// right one, 20. In later_rule_and_longhand_win, 20 mm on each side is overridden by 2cm, again 20
// mm, on the left and by 36pt, 36 / 72 × 25.4 = 12.7 mm, on top, while the rule inside the CSS
// comment counts for nothing. The @page text in a paragraph is ignored because it is not in a
// style element. The last argument turns each case's name into its test name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageGeometry,
    testing::Values(
        GeometryCase{"no_rules_is_bare_a4", "<p>@page { size: letter; margin: 1in }</p>", 210, 297, 0, 0, 0, 0},
        GeometryCase{"preset_margins_top_outer_bottom_inner",
                     styled("@page {\n  size: A4;\n  margin: 24mm 32mm 26mm 32mm;\n  @bottom-center {\n    content: "
                            "counter(page);\n    font-size: 9pt;\n  }\n}"),
                     210, 297, 24, 32, 26, 32},
        GeometryCase{"letter_and_one_margin", styled("@page { size: letter; margin: 1in }"), 215.9, 279.4, 25.4, 25.4,
                     25.4, 25.4},
        GeometryCase{"digest_as_two_lengths", styled("@page { size: 5.5in 8.5in; margin: 18mm 16mm }"), 139.7, 215.9,
                     18, 16, 18, 16},
        GeometryCase{"three_margins", styled("@page { margin: 25mm 20mm 30mm; }"), 210, 297, 25, 20, 30, 20},
        GeometryCase{"landscape_swaps", styled("@page { size: A4 landscape }"), 297, 210, 0, 0, 0, 0},
        GeometryCase{"later_rule_and_longhand_win",
                     styled("@page { margin: 20mm } /* @page { margin: 99mm } */ @page { margin-left: 2cm; margin-top: "
                            "36pt !important }"),
                     210, 297, 12.7, 20, 20, 20},
        GeometryCase{"selected_rules_are_not_read",
                     styled("@page :first { margin: 40mm } @page :left { size: letter }"), 210, 297, 0, 0, 0, 0},
        GeometryCase{"unreadable_values_keep_what_was_there",
                     styled("@page { margin: 10mm } @page { margin: auto 5%; size: auto }"), 210, 297, 10, 10, 10, 10},
        GeometryCase{"unclosed_rule_ends_the_reading", styled("@page { margin: 10mm } @page { margin: 30mm"), 210, 297,
                     10, 10, 10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets a temporary folder of its own through TMPDIR, so whatever a print leaves behind
// can be found there and cannot come from another run.
class Printing : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "printing needs a display"; }

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quorvel-print-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = pattern;
        // An unset TMPDIR and an empty one are both kept as an empty string, and TearDown unsets
        // the variable for either.
        old_tmp_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", old_tmp_.c_str(), 1);
        fs::remove_all(tmp_);
    }

    // Runs `count` prints at once on workers while the loop turns; answers them in order.
    std::vector<Result<Bytes>> print_all(const std::vector<std::string>& pages) {
        // One slot for each page, filled by its own worker. The vector keeps its size while they
        // run, so the slots need no lock, and the pointers let them start out empty.
        std::vector<std::unique_ptr<Result<Bytes>>> answers(pages.size());
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // Counts the unfinished workers; exactly one of them brings it to 0 and ends the loop.
        // With no pages there would be no worker to do so, so callers pass at least one.
        std::atomic<std::size_t> left = pages.size();
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            workers.emplace_back([&, i] {
                // The print runs on the worker, and its GTK work is passed through run_on_loop to
                // the loop turning on the test's thread. Calling it on that thread instead would
                // keep the loop from turning.
                answers[i] = std::make_unique<Result<Bytes>>(print_html_pdf(pages[i], run_on_loop));
                if (--left == 0) run_on_loop([loop] { g_main_loop_quit(loop); });
            });
        }
        g_main_loop_run(loop);
        // The loop can end while the last worker is still returning, so the workers are joined
        // before the loop is released and the answers are read.
        for (auto& worker : workers) worker.join();
        g_main_loop_unref(loop);
        std::vector<Result<Bytes>> out;
        for (auto& answer : answers) out.push_back(std::move(*answer));
        return out;
    }

    // A poppler tool over the bytes; "{}" in `command` stands for the file.
    std::string tool(const std::string& command, const Bytes& pdf) {
        fs::path file = tmp_ / "check.pdf";
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before the tool opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), pdf.size());
        std::string out;
        std::string line = command;
        // The command must contain "{}": without it find gives npos and replace throws.
        line.replace(line.find("{}"), 2, "'" + file.string() + "'");
        // Error output is merged in, so a failed check prints the tool's own complaint. If the
        // pipe cannot be opened the result is an empty string.
        FILE* pipe = popen((line + " 2>&1").c_str(), "r");
        char buffer[4096];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        fs::remove(file);
        return out;
    }

    // Looks for the folders by name prefix, since several prints may each have made one.
    bool print_folder_left() {
        for (const auto& entry : fs::directory_iterator(tmp_)) {
            if (entry.path().filename().string().starts_with("quorvel-print-")) return true;
        }
        return false;
    }

    fs::path tmp_;
    std::string old_tmp_;
};

// Each section starts a new page except the first, whose break is turned off so that no blank page
// can come before it. Two sections therefore make two pages.
const std::string two_documents = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Book</title><style>
@page { size: A4; margin: 25mm; }
body { margin: 0; font-family: serif; font-size: 12pt; }
.export-document { break-before: page; }
.export-document:first-child { break-before: auto; }
</style></head><body>
<section class="export-document"><p>First chapter text</p></section>
<section class="export-document"><p>Second chapter text</p></section>
</body></html>
)";

TEST_F(Printing, PrintsEachDocumentOnItsOwnA4PageAndRemovesTheFolder) {
    auto answers = print_all({two_documents});
    ASSERT_TRUE(answers[0].ok()) << answers[0].error();
    const Bytes& pdf = *answers[0];
    // Stops here if the file is too short for the four bytes read next.
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
    auto info = tool("pdfinfo {}", pdf);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    auto text = tool("pdftotext {} -", pdf);
    // pdftotext ends every page with a form feed, so the first one must lie between the two
    // chapters if they are on separate pages.
    auto first = text.find("First chapter text"), second = text.find("Second chapter text"), feed = text.find('\f');
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_TRUE(first < feed && feed < second) << "the second document must start a new page";
    EXPECT_FALSE(print_folder_left());
}

TEST_F(Printing, HonoursThePageSizeAndMarginsOfThePrintCss) {
    const std::string letter = R"(<html><head><style>@page { size: letter; margin: 1in; }
body { margin: 0 }</style></head><body><p>Margin probe</p></body></html>)";
    auto answers = print_all({letter});
    ASSERT_TRUE(answers[0].ok()) << answers[0].error();
    // Letter paper in points: 8.5 × 72 = 612 by 11 × 72 = 792.
    EXPECT_NE(tool("pdfinfo {}", *answers[0]).find("612 x 792 pts (letter)"), std::string::npos);
    // The text starts one inch (72 pt) in from the left edge of the paper.
    auto boxes = tool("pdftotext -bbox {} -", *answers[0]);
    // Finds the first word element and then its left edge. If there is no word, the inner search
    // gives npos and so does the outer one, which the assertion below catches.
    auto at = boxes.find("xMin=\"", boxes.find("<word"));
    ASSERT_NE(at, std::string::npos) << boxes;
    // The 6 skips the characters of xMin=" so that stod starts at the number.
    EXPECT_NEAR(std::stod(boxes.substr(at + 6)), 72.0, 1.0) << boxes;
}

TEST_F(Printing, SecondPrintWaitsForTheFirstInsteadOfFailing) {
    // Both workers start at once and share one loop, so the two prints overlap unless the code
    // under test makes one wait.
    auto answers = print_all({two_documents, two_documents});
    for (auto& answer : answers) EXPECT_TRUE(answer.ok()) << answer.error();
    EXPECT_FALSE(print_folder_left());
}

TEST_F(Printing, LoadsNothingFromTheNetwork) {
    // A listening socket that is never accepted from is enough: a connection waits in its queue
    // and makes the socket readable, which poll reports below.
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 8), 0);
    socklen_t size = sizeof address;
    // No port was set before bind, so the system picked a free one; this reads it back for the
    // page's links.
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Tries four ways to load something: a linked stylesheet, a CSS import, a background image and
    // an img element.
    const std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + origin + "/a.css\"><style>@import url(" +
                             origin + "/b.css); body { background: url(" + origin +
                             "/c.png) }</style></head><body><img src=\"" + origin +
                             "/d.png\"><p>Offline</p></body></html>";
    auto answers = print_all({page});
    ASSERT_TRUE(answers[0].ok()) << answers[0].error();
    pollfd waiting{server, POLLIN, 0};
    // The print has already finished, so a short wait of 200 ms is enough. A result of 0 means
    // that no connection came in.
    EXPECT_EQ(poll(&waiting, 1, 200), 0) << "the print page reached the network";
    close(server);
}

TEST_F(Printing, RefusesToPrintOffTheMainThread) {
    std::string error;
    // Calls start_print directly on a second thread while no loop is running, so the refusal has
    // to come from the call itself. The thread is joined before error is read.
    std::thread([&] {
        auto started = quorvel::platform::start_print("pdf-printer", tmp_ / "x.pdf", {}, [](bool) {});
        error = started.ok() ? "" : started.error();
    }).join();
    EXPECT_EQ(error, "printing was asked for off the main thread");
}

}  // namespace
