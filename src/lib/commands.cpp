// The native commands: names, argument keys and types, where each runs.
// A body is a plain function of its typed arguments returning Result<...>; an entry here
// converts the arguments in the order listed, calls the body and turns its result into
// the answer with to_reply. Until a body exists the entry answers that it is not built.
#include "lib/commands.hpp"

#include <map>

#include "downloads/downloads.hpp"
#include "font_panel/font_panel.hpp"
#include "import_folder/import_folder.hpp"
#include "lib/app_state.hpp"
#include "local_fonts/local_fonts.hpp"
#include "oauth/sign_in.hpp"
#include "platform/main_thread.hpp"
#include "platform/paths.hpp"
#include "platform/tasks.hpp"
#include "platform/window.hpp"
#include "preview/preview.hpp"
#include "print_pdf/print_pdf.hpp"
#include "stylesheets/stylesheets.hpp"
#include "vault/ai_keys.hpp"
#include "vault/vault.hpp"

namespace quorvel::lib {
namespace {

using platform::Args;
using platform::Caller;
using platform::Reply;

Reply not_built(std::string_view command) { return fail(std::string(command) + " is not available in this build"); }

// Registered at start; a dispatcher without it (a test of the table alone) answers a text.
Result<oauth::PendingSignIn*> pending_sign_in() {
    // The pointer is borrowed: AppState keeps ownership and has no way to remove a state, so a
    // body on another thread can go on using it after the lookup.
    if (auto* pending = app_state().get<oauth::PendingSignIn>()) return pending;
    return fail("the sign-in state is not set up");
}

// The same lookup for the three preview commands, which must share one store: a document opened by
// one call is updated or read by a later one.
Result<preview::PreviewStore*> preview_store() {
    if (auto* store = app_state().get<preview::PreviewStore>()) return store;
    return fail("the preview store is not set up");
}

// Called on the listener's thread once the browser came back: the window work belongs on
// the main thread. Each step's failure (no window "main") is of no consequence.
void bring_main_forward() {
    platform::run_on_main([] {
        (void)platform::show_window("main");
        (void)platform::focus_window("main");
    });
}

}  // namespace

// The table is built on the first call and never changes afterwards. dispatch relies on that,
// since it keeps pointers to the entries. A name is held as a string_view, so it has to be a
// literal or other text that lives as long as the process.
const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        // Sign-in listener
        {"begin_sign_in", Runs::Sync,
         [](const Caller&, const Args& args) {
             // Arguments are taken out before any state is looked up, so a bad "state" rejects the
             // call before a listener can start.
             auto state = args.get<std::string>("state");
             auto pending = pending_sign_in();
             if (!pending) return Reply(fail(pending.error()));
             oauth::ListenerOptions options;
             options.on_redirect = bring_main_forward;
             // Two dereferences: the first opens the Result, the second follows the pointer it
             // holds to the shared PendingSignIn.
             return platform::to_reply(oauth::begin_sign_in(**pending, std::move(state), std::move(options)));
         }},
        {"await_sign_in", Runs::Blocking,
         [](const Caller&, const Args&) {
             // Fetches the same PendingSignIn that begin_sign_in was handed; this shared object is
             // the only link between the two commands, as no id passes between them. The wait has
             // a thread of its own, so the main thread stays free meanwhile.
             auto pending = pending_sign_in();
             if (!pending) return Reply(fail(pending.error()));
             return platform::to_reply(oauth::await_sign_in(**pending));
         }},
        // Refresh-token vault
        {"read_refresh_token", Runs::Sync,
         [](const Caller&, const Args& args) {
             return platform::to_reply(vault::read_refresh_token(args.get<std::string>("instance")));
         }},
        {"store_refresh_token", Runs::Sync,
         [](const Caller&, const Args& args) {
             // Each argument gets a statement of its own because C++ leaves the evaluation order
             // inside a call's argument list open. This way the key reported first for a call with
             // several bad arguments is always the one listed first.
             auto instance = args.get<std::string>("instance");
             auto token = args.get<std::string>("token");
             return platform::to_reply(vault::store_refresh_token(instance, token));
         }},
        {"clear_refresh_token", Runs::Sync,
         [](const Caller&, const Args& args) {
             return platform::to_reply(vault::clear_refresh_token(args.get<std::string>("instance")));
         }},
        // AI keys, one keychain item per owner; each call may wait for the keychain's deadline
        {"read_ai_keys", Runs::Async,
         [](const Caller&, const Args& args) {
             // On the shared pool and not the main thread, where a wait for the keychain would
             // freeze the windows.
             return platform::to_reply(vault::read_ai_keys(args.get<std::string>("owner")));
         }},
        {"store_ai_keys", Runs::Async,
         [](const Caller&, const Args& args) {
             auto owner = args.get<std::string>("owner");
             // Taken as raw JSON, so no shape is checked at this point; the body receives whatever
             // value the page sent under "keys".
             auto keys = args.get<platform::json>("keys");
             return platform::to_reply(vault::store_ai_keys(owner, keys));
         }},
        {"clear_ai_keys", Runs::Async,
         [](const Caller&, const Args& args) {
             return platform::to_reply(vault::clear_ai_keys(args.get<std::string>("owner")));
         }},
        // Printing, preview and export dialogs
        {"print_html_pdf", Runs::Blocking,
         [](const Caller&, const Args& args) {
             auto html = args.get<std::string>("html");
             // The body runs on a worker thread, so it is given run_on_main as its way to reach
             // the main thread for work that belongs there.
             return platform::to_reply(print_pdf::print_html_pdf(html, platform::run_on_main));
         }},
        {"open_preview_window", Runs::Async,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::string>("name");
             auto bytes = args.get<Bytes>("bytes");
             auto store = preview_store();
             if (!store) return Reply(fail(store.error()));
             // The bytes are moved, since a PDF can be large and nothing here needs it afterwards.
             return platform::to_reply(
                 preview::open_preview_window(**store, preview::platform_shell(), name, std::move(bytes)));
         }},
        {"update_preview_window", Runs::Async,
         [](const Caller&, const Args& args) {
             auto bytes = args.get<Bytes>("bytes");
             auto focus = args.get<bool>("focus");
             // The one optional argument of the three: an update need not carry a new name.
             auto name = args.get<std::optional<std::string>>("name");
             auto store = preview_store();
             if (!store) return Reply(fail(store.error()));
             return platform::to_reply(
                 preview::update_preview_window(**store, preview::platform_shell(), std::move(bytes), focus, name));
         }},
        {"read_preview_pdf", Runs::Async,
         [](const Caller&, const Args& args) {
             auto id = args.get<std::string>("id");
             auto store = preview_store();
             if (!store) return Reply(fail(store.error()));
             return platform::to_reply(preview::read_preview_pdf(**store, id));
         }},
        // The web view cannot pick a folder for the page here: the host asks and reads it.
        {"pick_import_folder", Runs::Blocking,
         [](const Caller&, const Args&) {
             // Must stay Blocking: the call waits for a chooser shown through run_on_main, and on
             // the main thread it would wait for work that only this same thread could do. A
             // cancelled chooser comes back as empty bytes, so the page gets a successful answer
             // and has to test for the length.
             return platform::to_reply(import_folder::pick_import_folder(platform::run_on_main));
         }},
        {"save_export", Runs::Blocking,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::string>("name");
             auto bytes = args.get<Bytes>("bytes");
             return platform::to_reply(downloads::save_export(name, bytes, platform::run_on_main));
         }},
        {"show_export_error", Runs::Blocking,
         [](const Caller&, const Args& args) {
             auto message = args.get<std::string>("message");
             return platform::to_reply(downloads::show_export_error(message, platform::run_on_main));
         }},
        // Stylesheet folder
        {"list_stylesheets", Runs::Sync,
         [](const Caller&, const Args&) {
             // The data folder is passed in with each call, so the stylesheet functions take their
             // location from the caller.
             return platform::to_reply(stylesheets::list_stylesheets(platform::app_data_dir()));
         }},
        {"create_stylesheet", Runs::Sync,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::string>("name");
             auto contents = args.get<std::string>("contents");
             return platform::to_reply(stylesheets::create_stylesheet(platform::app_data_dir(), name, contents));
         }},
        {"read_stylesheet", Runs::Sync,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::string>("name");
             return platform::to_reply(stylesheets::read_stylesheet(platform::app_data_dir(), name));
         }},
        {"open_stylesheet", Runs::Sync,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::string>("name");
             return platform::to_reply(stylesheets::open_stylesheet(platform::app_data_dir(), name));
         }},
        {"reveal_stylesheet", Runs::Sync,
         [](const Caller&, const Args& args) {
             auto name = args.get<std::optional<std::string>>("name");
             return platform::to_reply(stylesheets::reveal_stylesheet(platform::app_data_dir(), name));
         }},
        // Installed fonts and the Fonts panel
        {"local_font_faces", Runs::Async,
         [](const Caller&, const Args& args) {
             auto family = args.get<std::string>("family");
             // Naming the Result type lets to_reply treat the list of faces like the other bodies'
             // results.
             return platform::to_reply(
                 Result<std::vector<local_fonts::LocalFontFace>>(local_fonts::local_font_faces(family)));
         }},
        {"local_font_face_data", Runs::Async,
         [](const Caller&, const Args& args) {
             auto family = args.get<std::string>("family");
             // The key is spelled as the page sends it, in camel case; it has to match the JSON
             // exactly, whatever the C++ variable is called.
             auto postscript_name = args.get<std::string>("postscriptName");
             return platform::to_reply(local_fonts::local_font_face_data(family, postscript_name));
         }},
        {"open_font_panel", Runs::Sync,
         [](const Caller&, const Args& args) {
             return platform::to_reply(font_panel::open_font_panel(args.get<std::string>("family")));
         }},
    };
    return table;
}

// Finds the command, binds its arguments and runs it where its table entry says. False means that
// the name is unknown, and then neither `args` nor `respond` has been touched, so the caller can
// still use both. True means that the call was taken, not that it succeeded: failures travel
// through `respond`.
bool dispatch(const Caller& caller, const std::string& name, platform::json&& args, platform::Responder& respond) {
    // Built once from the table. emplace keeps the first entry of a name, so a second one with the
    // same name would never be reached.
    static const auto by_name = [] {
        std::map<std::string, const Command*, std::less<>> index;
        for (const Command& command : command_table()) index.emplace(command.name, &command);
        return index;
    }();
    auto found = by_name.find(name);
    if (found == by_name.end()) return false;
    const Command& command = *found->second;
    // For Async and Blocking this closure outlives dispatch, so the caller is copied and the
    // arguments are moved into it. The command can be held by reference because the table is
    // static.
    auto run = [&command, caller, args = std::move(args)](const platform::Responder& answer) {
        // Argument conversion happens inside command.run, and so within guarded: an ArgumentError
        // thrown there becomes the answer to this call and does not escape into the event loop or
        // a worker thread.
        answer(platform::guarded(std::string(command.name),
                                 [&] { return command.run(caller, Args(std::string(command.name), args)); }));
    };
    switch (command.runs) {
        // The body has finished and the answer has been given by the time dispatch returns, so a
        // slow Sync body holds up the whole user interface.
        case Runs::Sync: run(respond); break;
        case Runs::Async:
            // Both are moved into the task, because `respond` is the caller's reference and `run`
            // a local, and neither can be relied on once dispatch has returned. The caller must
            // not use its responder after this.
            platform::spawn([run = std::move(run), respond = std::move(respond)] { run(respond); });
            break;
        case Runs::Blocking:
            // A dialog left open for minutes takes up its own thread here and no place in the
            // shared pool.
            platform::spawn_blocking([run = std::move(run), respond = std::move(respond)] { run(respond); });
            break;
    }
    return true;
}

}  // namespace quorvel::lib
