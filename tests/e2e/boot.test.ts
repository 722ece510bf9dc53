import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { openPage, standInServiceOrigin, waitForCall, type TestPage } from "./harness";
import { appPagesForSuite } from "./suite_pages";

const app = appPagesForSuite();

const htmlClasses = (tab: TestPage) => tab.page.evaluate(() => [...document.documentElement.classList]);

describe("boot in a plain browser", () => {
  test("logs the start-up line to the console and installs none of the desktop set-up", async () => {
    const tab = await app.open("/");
    await tab.page.waitForFunction(() => document.getElementById("root")!.childElementCount > 0);
    expect(tab.console).toContain(`info: env=production origin=${app.site.origin} protocol=http: quorvelHost=false`);
    expect(await htmlClasses(tab)).not.toContain("quorvel-native");
    // No link routing: window.open is still the browser's own.
    expect(await tab.page.evaluate(() => window.open.toString())).toContain("[native code]");
    await tab.close();
  });
});

describe("boot in the desktop app", () => {
  test("marks the page native and writes the start-up line to the host's log", async () => {
    const tab = await app.open("/", { bridge: {} });
    expect(await htmlClasses(tab)).toContain("quorvel-native");
    // A host that does not say it draws an overlay title bar gets no window-button room.
    expect(await htmlClasses(tab)).not.toContain("quorvel-overlay-titlebar");
    // The session's restore may reach the log before the lazily loaded log binding writes the
    // start-up line, so look for the line rather than taking the first record.
    const startUp = `env=production origin=${app.site.origin} protocol=http: quorvelHost=true`;
    const deadline = Date.now() + 5000;
    while (!tab.calls("plugin:log|log").some((call) => call.args.message === startUp) && Date.now() < deadline) {
      await new Promise((done) => setTimeout(done, 25));
    }
    const line = tab.calls("plugin:log|log").find((call) => call.args.message === startUp);
    expect(line?.args).toMatchObject({ level: 3, message: startUp });
    expect(line?.args.location).toEqual(expect.any(String));
    await tab.close();
  });

  test("only a macOS host gets the room for overlay window buttons", async () => {
    const tab = await app.open("/", { bridge: { platform: "macos" } });
    expect(await htmlClasses(tab)).toEqual(expect.arrayContaining(["quorvel-native", "quorvel-overlay-titlebar"]));
    await tab.close();
  });

  test("the preview page boots without the desktop set-up", async () => {
    const tab = await app.open("/?preview=123", { bridge: { label: "pdf-preview" } });
    // The preview page asks for its PDF first; this stand-in has none, so the page stays empty.
    expect((await waitForCall(tab, "read_preview_pdf"))[0]!.args).toEqual({ id: "123" });
    expect(await htmlClasses(tab)).not.toContain("quorvel-native");
    expect(await tab.page.evaluate(() => window.open.toString())).toContain("[native code]");
    await tab.close();
  });

  test("the state line goes to the log on the first tick and again only when it changed", async () => {
    const tab = await app.open("/", { bridge: {}, clock: true });
    await waitForCall(tab, "plugin:log|log");
    const stateLines = () =>
      tab
        .calls("plugin:log|log")
        .map((call) => String(call.args.message))
        .filter((m) => m.startsWith("clerk="));
    await tab.page.clock.runFor(5000);
    await waitForCall(tab, "plugin:log|log", 2);
    expect(stateLines()).toEqual(["clerk=false user=none session=none cookies=true localStorage=true cookieCount=1"]);
    await tab.page.clock.runFor(10_000);
    expect(stateLines()).toHaveLength(1);
    await tab.page.evaluate(() => (document.cookie = "another=1; path=/"));
    await tab.page.clock.runFor(5000);
    await waitForCall(tab, "plugin:log|log", 3);
    expect(stateLines()[1]).toBe("clerk=false user=none session=none cookies=true localStorage=true cookieCount=2");
    await tab.close();
  });
});

describe("link routing in the desktop app", () => {
  let tab: TestPage;

  beforeAll(async () => {
    tab = await openPage(app.browser, app.site.url("/start"), {
      bridge: {},
      beforeLoad: (page) =>
        page.addInitScript(() => {
          // Stands for the window.open the page had before the routing replaced it.
          const opened: unknown[][] = [];
          (window as any).pageOpened = opened;
          window.open = (...args: unknown[]) => (opened.push(args), null);
        }),
    });
    await tab.page.evaluate(() => {
      // After routing has decided, keep the test page where it is.
      document.addEventListener("click", (event) => {
        (window as any).lastClickRouted = event.defaultPrevented;
        event.preventDefault();
      });
    });
  });

  afterAll(() => tab.close());

  const cases: {
    name: string;
    href: string;
    target?: string;
    click?: { modifiers?: ("Alt" | "Control" | "Meta" | "Shift")[]; button?: "middle" };
    opened: string | null;
  }[] = [
    { name: "an external link", href: "https://example.org/a?b=1#c", opened: "https://example.org/a?b=1#c" },
    { name: "an external link to a new tab", href: "http://example.org/", target: "_blank", opened: "http://example.org/" },
    { name: "a same-origin link", href: "/projects/1", opened: null },
    {
      name: "a same-origin link to a new tab",
      href: "/terms?x=1#top",
      target: "_blank",
      opened: `${standInServiceOrigin}/terms?x=1#top`,
    },
    { name: "an external link clicked with Meta", href: "https://example.org/", click: { modifiers: ["Meta"] }, opened: null },
    { name: "an external link clicked with Control", href: "https://example.org/", click: { modifiers: ["Control"] }, opened: null },
    { name: "an external link clicked with Shift", href: "https://example.org/", click: { modifiers: ["Shift"] }, opened: null },
    { name: "an external link clicked with Alt", href: "https://example.org/", click: { modifiers: ["Alt"] }, opened: null },
    { name: "a middle click on an external link", href: "https://example.org/", click: { button: "middle" }, opened: null },
    { name: "a fragment link", href: "#section", opened: null },
    { name: "a mail link", href: "mailto:someone@example.org", opened: null },
    { name: "an empty href", href: "", opened: null },
  ];

  test.each(cases)("$name", async ({ href, target, click, opened }) => {
    const before = tab.calls("plugin:opener|open_url").length;
    await tab.page.evaluate(
      ([href, target]) => {
        document.getElementById("probe")?.remove();
        const anchor = document.createElement("a");
        anchor.id = "probe";
        anchor.setAttribute("href", href);
        if (target) anchor.target = target;
        // The click lands on a child, as on an icon inside a link.
        anchor.innerHTML = "<span>go somewhere</span>";
        document.body.prepend(anchor);
      },
      [href, target ?? ""] as const,
    );
    await tab.page.click("#probe span", click);
    if (opened) {
      const calls = await waitForCall(tab, "plugin:opener|open_url", before + 1);
      expect(calls.at(-1)!.args).toEqual({ url: opened, with: null });
    } else {
      // Give a stray opener call the time to arrive before saying there was none.
      await new Promise((done) => setTimeout(done, 100));
      expect(tab.calls("plugin:opener|open_url")).toHaveLength(before);
      expect(await tab.page.evaluate(() => (window as any).lastClickRouted)).toBe(false);
    }
    expect(tab.page.url()).toBe(app.site.url("/start"));
  });

  test("window.open sends web addresses to the system browser and everything else to the page's own", async () => {
    const before = tab.calls("plugin:opener|open_url").length;
    const answers = await tab.page.evaluate(() => [
      window.open("https://example.org/help"),
      window.open(new URL("/docs", location.href)),
      window.open("mailto:someone@example.org", "_blank"),
      window.open(),
    ]);
    expect(answers).toEqual([null, null, null, null]);
    const calls = await waitForCall(tab, "plugin:opener|open_url", before + 2);
    expect(calls.slice(before).map((call) => call.args.url)).toEqual(["https://example.org/help", `${app.site.origin}/docs`]);
    expect(await tab.page.evaluate(() => (window as any).pageOpened)).toEqual([["mailto:someone@example.org", "_blank"], []]);
    expect(tab.page.url()).toBe(app.site.url("/start"));
  });

  test("the system context menu shows only in text fields", async () => {
    const prevented = await tab.page.evaluate(() => {
      document.body.insertAdjacentHTML(
        "beforeend",
        '<div id="plain">text</div><input id="field"><textarea id="area"></textarea><div contenteditable id="editor">x</div>',
      );
      return ["plain", "field", "area", "editor"].map((id) => {
        const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
        document.getElementById(id)!.dispatchEvent(event);
        return event.defaultPrevented;
      });
    });
    expect(prevented).toEqual([true, false, false, true]);
  });
});

describe("external opening failures", () => {
  test("a refused open is logged as a warning and nothing else happens", async () => {
    const tab = await app.open("/", {
      bridge: {
        handlers: {
          "plugin:opener|open_url": () => {
            throw "no handler for https";
          },
        },
      },
    });
    await tab.page.evaluate(() => window.open("https://example.org/x"));
    await expect
      .poll(() => tab.calls("plugin:log|log").map((call) => call.args))
      .toContainEqual(expect.objectContaining({ level: 4, message: "could not open https://example.org/x — no handler for https" }));
    await tab.close();
  });
});
