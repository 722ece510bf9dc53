// What the browser shows when it comes back from the sign-in service. The script's
// window.close() mostly fails (browsers only let scripts close tabs they opened), so the text
// tells the user what to do.
#include "oauth/sign_in.hpp"

namespace quorvel::oauth {

const std::string_view kSignedInPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Signed in to Quorvel</title>
<style>
:root { --paper: #fbfaf7; --ink: #2b2a26; --quiet: #6f6a5f; color-scheme: light dark; }
@media (prefers-color-scheme: dark) { :root { --paper: #15140f; --ink: #e9e5db; --quiet: #918b7e; } }
*, *::before, *::after { box-sizing: border-box; }
body {
  margin: 0; min-height: 100vh; display: grid; place-items: center;
  background: var(--paper); color: var(--ink);
  font: 400 15px/1.65 ui-serif, "Iowan Old Style", Georgia, serif;
  -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale;
}
main { text-align: center; padding: 2rem; max-width: 27rem; animation: enter 0.5s ease-out; }
@keyframes enter { from { opacity: 0; transform: translateY(6px); } to { opacity: 1; transform: none; } }
@media (prefers-reduced-motion: reduce) { main { animation: none; } }
svg { display: block; margin: 0 auto 1.6rem; }
h1 { font-size: 1.375rem; font-weight: 600; letter-spacing: -0.01em; margin: 0 0 .4rem; }
p { margin: 0; color: var(--quiet); font-size: .9375rem; }
</style>
</head>
<body>
<main>
<svg width="34" height="34" viewBox="0 0 260 260" fill="currentColor" aria-hidden="true">
<path d="M130.022 84.995A55 55 0 1 1 120.5 194.2Q112 230 87 256Q95 215 80.2 163.2A55 55 0 0 1 130.022 84.995Z"/>
<circle cx="129.5" cy="31.5" r="31.5"/>
<circle cx="53" cy="57" r="29"/>
<circle cx="207" cy="57" r="29"/>
</svg>
<h1>You're signed in.</h1>
<p>Quorvel is ready — you can close this tab.</p>
</main>
<script>setTimeout(function () { try { window.close(); } catch (e) {} }, 1200);</script>
</body>
</html>
)html";

}  // namespace quorvel::oauth
