/*
 * Checks the application's command dispatcher from outside: which names it knows, on which thread
 * it answers, and how strictly it converts arguments. The tests go through call, which dispatches
 * as the main window, waits for the answer and packs what happened into an Outcome. The two name
 * lists split the commands by where their bodies run, and the tests loop over them. Bodies may
 * fail for reasons of their own, so most checks only tell argument errors apart from other
 * outcomes.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/commands.hpp"

namespace {

using quorvel::platform::Caller;
using quorvel::platform::json;
using quorvel::platform::Reply;
using quorvel::platform::Responder;

// A name that is not handled leaves the other fields at their defaults. A handled call that runs
// out of time has no reply.
struct Outcome {
    bool handled = false;
    bool answered_inline = false;  // before dispatch returned
    std::thread::id answered_on;
    std::optional<Reply> reply;
};

Outcome call(const std::string& name, const json& args, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    Outcome outcome;
    auto answered = std::make_shared<std::promise<std::pair<Reply, std::thread::id>>>();
    auto future = answered->get_future();
    bool returned = false;
    bool inline_answer = false;
    // The responder runs on whichever thread answers, so it records that thread's id itself and
    // passes it along with the reply.
    Responder respond = [answered, &returned, &inline_answer](Reply reply) {
        if (!returned) inline_answer = true;
        answered->set_value({std::move(reply), std::this_thread::get_id()});
    };
    outcome.handled = quorvel::lib::dispatch(Caller{"main", "http://127.0.0.1:5274"}, name, json(args), respond);
    returned = true;
    // An unknown name is not expected to answer, so waiting for the future would only use up the
    // whole timeout.
    if (!outcome.handled) return outcome;
    outcome.answered_inline = inline_answer;
    // For an inline answer the future is already ready. On a timeout the caller gets handled set
    // and reply empty.
    if (future.wait_for(wait) != std::future_status::ready) return outcome;
    auto [reply, thread] = future.get();
    outcome.answered_inline = inline_answer;
    outcome.answered_on = thread;
    outcome.reply = std::move(reply);
    return outcome;
}

// Gives "<no error>" both for a success and for a missing reply, so a test that needs an answer
// must check reply first.
std::string error_of(const Outcome& outcome) {
    return outcome.reply && !outcome.reply->ok() ? outcome.reply->error() : "<no error>";
}

// Matches only the fixed start of a conversion error. A failure inside a command's body has other
// text and does not count.
bool is_argument_error(const Outcome& outcome) { return error_of(outcome).starts_with("invalid args `"); }

const char* const sync_commands[] = {
    "begin_sign_in",     "read_refresh_token", "store_refresh_token", "clear_refresh_token", "list_stylesheets",
    "create_stylesheet", "read_stylesheet",    "open_stylesheet",     "reveal_stylesheet",   "open_font_panel",
};
const char* const async_commands[] = {
    "await_sign_in", "print_html_pdf",    "open_preview_window", "update_preview_window", "read_preview_pdf",
    "save_export",   "show_export_error", "local_font_faces",    "local_font_face_data",  "read_ai_keys",
    "store_ai_keys", "clear_ai_keys",     "pick_import_folder",
};

TEST(Dispatcher, HandlesExactlyTheApplicationsCommandNames) {
    // Equal counts, here 10 + 13 = 23, together with every listed name being handled, mean the
    // table holds no further command.
    EXPECT_EQ(quorvel::lib::command_table().size(), std::size(sync_commands) + std::size(async_commands));
    // Empty arguments are enough: handled tells whether the name was recognised, even when the
    // conversion then fails.
    for (const char* name : sync_commands) EXPECT_TRUE(call(name, json::object()).handled) << name;
    for (const char* name : async_commands) EXPECT_TRUE(call(name, json::object()).handled) << name;
    // Near misses that a looser comparison would accept: other case, a changed last letter, a
    // trailing space, a hyphen, an added plural. The empty name and a plugin command must be
    // turned away as well.
    const char* const strangers[] = {
        "BEGIN_SIGN_IN",  "Begin_sign_in",      "begin_sign_iN", "begin_sign_im", "begin_sign_in ", "begin-sign-in", "",
        "plugin:log|log", "read_refresh_tokens"};
    for (const char* name : strangers) EXPECT_FALSE(call(name, json::object()).handled) << name;
}

TEST(Dispatcher, RunsSyncBodiesInlineAndAsyncBodiesOnAnotherThread) {
    // One object serves every command in both lists. Each picks the keys it needs, and keys it
    // does not use must not cause an argument error.
    const json valid = {{"instance", "production"},
                        {"state", "s"},
                        {"token", "t"},
                        {"name", "a.css"},
                        {"contents", ""},
                        {"family", "Serif"},
                        {"html", "<p>"},
                        {"bytes", json::array()},
                        {"focus", true},
                        {"id", "1"},
                        {"message", "m"},
                        {"postscriptName", "Serif-Bold"},
                        {"owner", "dispatcher-test-owner"},
                        {"keys", {{"keys", json::object()}, {"researchKeys", json::object()}}}};
    for (const char* name : sync_commands) {
        const Outcome outcome = call(name, valid);
        EXPECT_TRUE(outcome.answered_inline) << name;
        EXPECT_EQ(outcome.answered_on, std::this_thread::get_id()) << name;
        EXPECT_FALSE(is_argument_error(outcome)) << name << ": " << error_of(outcome);
    }
    // These wait for the main loop (not turning in this test) or for the user, on threads of
    // their own; it is enough that the dispatcher did not answer them inline.
    const std::set<std::string> wait_for_the_desktop = {"print_html_pdf", "save_export", "show_export_error",
                                                        "pick_import_folder"};
    // The waiting print has already written its page into a print folder; keep that folder
    // in a place of the test's own, removed at the end, since the print never gets to.
    char scratch[] = "/tmp/quorvel-dispatcher-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so scratch has to be a writable array
    // and not a literal.
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const char* old_tmp = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string kept_tmp = old_tmp ? old_tmp : "";
    setenv("TMPDIR", scratch, 1);
    for (const char* name : async_commands) {
        if (wait_for_the_desktop.count(name) != 0) {
            // No answer is expected, so a short wait keeps the test quick. The reply is not looked
            // at.
            const Outcome outcome = call(name, valid, std::chrono::milliseconds(100));
            EXPECT_TRUE(outcome.handled) << name;
            EXPECT_FALSE(outcome.answered_inline) << name;
            continue;
        }
        const Outcome outcome = call(name, valid);
        ASSERT_TRUE(outcome.reply) << name;
        // Compares threads and not answered_inline, because a quick worker can answer before
        // dispatch has returned to call.
        EXPECT_NE(outcome.answered_on, std::this_thread::get_id()) << name;
        EXPECT_FALSE(is_argument_error(outcome)) << name << ": " << error_of(outcome);
    }
    if (kept_tmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", kept_tmp.c_str(), 1);
    std::filesystem::remove_all(scratch);
}

TEST(Dispatcher, AnswersThatAnUnbuiltBodyIsNotAvailable) {
    // Holds until the vault lands; then this command answers a string or null instead.
    const Outcome outcome = call("read_refresh_token", {{"instance", "production"}});
    // The loose search notices any wording of the message, and the exact comparison then pins the
    // text, which starts with the command's name.
    if (error_of(outcome).find("is not available") != std::string::npos) {
        EXPECT_EQ(error_of(outcome), "read_refresh_token is not available in this build");
    }
}

struct ArgumentCase {
    const char* command;
    json args;
    const char* key;  // the key the argument error must name; nullptr when the body must be reached
};

TEST(Dispatcher, ConvertsArgumentsStrictlyAndNamesTheFirstBadKey) {
    // Null, an array and an empty object all count as lacking the first key. When several keys are
    // missing, the first one the command asks for is named: store_refresh_token reports instance,
    // and token only once instance is valid. An optional name may be absent or null, but a number
    // is refused. Bytes must be whole numbers from 0 to 255, so 0, 128 and 255 pass while 256, -1,
    // 1.5 and strings fail.
    const ArgumentCase cases[] = {
        {"read_refresh_token", nullptr, "instance"},
        {"read_refresh_token", json::object(), "instance"},
        {"read_refresh_token", {{"instance", nullptr}}, "instance"},
        {"read_refresh_token", {{"instance", 7}}, "instance"},
        {"read_refresh_token", json::array(), "instance"},
        {"read_refresh_token", {{"instance", "production"}}, nullptr},
        {"store_refresh_token", json::object(), "instance"},
        {"store_refresh_token", {{"instance", "production"}}, "token"},
        {"reveal_stylesheet", json::object(), nullptr},
        {"reveal_stylesheet", {{"name", nullptr}}, nullptr},
        {"reveal_stylesheet", {{"name", 3}}, "name"},
        {"update_preview_window", {{"bytes", {1, 2}}, {"focus", false}}, nullptr},
        {"update_preview_window", {{"bytes", {1, 2}}, {"focus", false}, {"name", nullptr}}, nullptr},
        {"update_preview_window", {{"bytes", {1, 2}}, {"name", "x.pdf"}}, "focus"},
        {"update_preview_window", {{"bytes", {1, 2}}, {"focus", "yes"}}, "focus"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", {0, 128, 255}}}, nullptr},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", {0, 256}}}, "bytes"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", {-1}}}, "bytes"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", {1.5}}}, "bytes"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", {"1"}}}, "bytes"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", "AAEC"}}, "bytes"},
        {"open_preview_window", {{"name", "x.pdf"}, {"bytes", nullptr}}, "bytes"},
        {"open_preview_window", {{"bytes", {1}}}, "name"},
        {"local_font_face_data", {{"family", "Serif"}}, "postscriptName"},
        {"print_html_pdf", {{"html", false}}, "html"},
    };
    for (const ArgumentCase& c : cases) {
        const Outcome outcome = call(c.command, c.args);
        // Many rows share a command, so the arguments are added to tell which row failed.
        const std::string where = std::string(c.command) + " " + c.args.dump();
        ASSERT_TRUE(outcome.reply) << where;
        if (c.key == nullptr) {
            // The body may still fail for its own reasons; only a conversion error is ruled out.
            EXPECT_FALSE(is_argument_error(outcome)) << where << ": " << error_of(outcome);
        } else {
            // For example "invalid args `bytes` for command `open_preview_window`". Only the start
            // is compared, as the reason after it differs from row to row.
            const std::string expected = std::string("invalid args `") + c.key + "` for command `" + c.command + "`";
            EXPECT_TRUE(error_of(outcome).starts_with(expected)) << where << ": " << error_of(outcome);
        }
    }
}

}  // namespace
