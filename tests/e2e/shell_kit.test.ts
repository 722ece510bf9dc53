import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openPage, type TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

const rig = fixtureSiteForSuite("shell_kit.tsx");

const answers = (page: Page) => page.evaluate(() => window.fixture.answers);

describe("confirmations", () => {
  let tab: TestPage;
  beforeAll(async () => {
    tab = await openPage(rig.browser, rig.site.url("/"));
  });
  afterAll(() => tab.close());

  test("a second confirm answers the first with no, and the second is the one shown", async () => {
    await tab.page.evaluate(() => {
      window.fixture.answers = [];
      window.fixture.confirm("first", { title: "Delete the first?" });
      window.fixture.confirm("second", { title: "Delete the second?", destructive: true });
    });
    await expect.poll(() => answers(tab.page)).toEqual([{ tag: "first", answer: false }]);
    const dialog = tab.page.getByRole("alertdialog");
    await expect.poll(() => dialog.getByRole("heading").textContent()).toBe("Delete the second?");
    const confirmButton = dialog.getByRole("button", { name: "Confirm" });
    expect(await confirmButton.getAttribute("data-variant")).toBe(null);
    expect(await confirmButton.getAttribute("class")).toContain("text-destructive");
    await confirmButton.click();
    await expect
      .poll(() => answers(tab.page))
      .toEqual([
        { tag: "first", answer: false },
        { tag: "second", answer: true },
      ]);
    await expect.poll(() => dialog.count()).toBe(0);
  });

  test("Escape answers a confirm with no", async () => {
    await tab.page.evaluate(() => {
      window.fixture.answers = [];
      window.fixture.confirm("escaped", { title: "Leave?" });
    });
    await tab.page.getByRole("alertdialog").waitFor();
    await tab.page.keyboard.press("Escape");
    await expect.poll(() => answers(tab.page)).toEqual([{ tag: "escaped", answer: false }]);
  });

  test("a second prompt answers the first with nothing", async () => {
    await tab.page.evaluate(() => {
      window.fixture.answers = [];
      window.fixture.prompt("first", { title: "Name one" });
      window.fixture.prompt("second", { title: "Name two", defaultValue: "Two" });
    });
    await expect.poll(() => answers(tab.page)).toEqual([{ tag: "first", answer: null }]);
    await tab.page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await expect
      .poll(() => answers(tab.page))
      .toEqual([
        { tag: "first", answer: null },
        { tag: "second", answer: null },
      ]);
  });

  const enterCases: { name: string; defaultValue?: string; typed?: string; answer: string }[] = [
    { name: "the default value as it stands", defaultValue: "Chapter 1", answer: "Chapter 1" },
    { name: "an empty text, not nothing", defaultValue: "Chapter 1", typed: "", answer: "" },
    { name: "the text exactly as typed", typed: "  Draft two ", answer: "  Draft two " },
  ];

  test.each(enterCases)("Enter in the prompt answers $name", async ({ defaultValue, typed, answer }) => {
    await tab.page.evaluate((value) => {
      window.fixture.answers = [];
      window.fixture.prompt("enter", { title: "Rename", defaultValue: value });
    }, defaultValue);
    const field = tab.page.getByRole("alertdialog").getByRole("textbox");
    await field.waitFor();
    // The field has the focus at once: typing goes straight into it.
    expect(await field.evaluate((element) => element === document.activeElement)).toBe(true);
    if (typed !== undefined) {
      await tab.page.keyboard.press("Control+A");
      await tab.page.keyboard.press("Backspace");
      if (typed) await tab.page.keyboard.type(typed);
    }
    await tab.page.keyboard.press("Enter");
    await expect.poll(() => answers(tab.page)).toEqual([{ tag: "enter", answer }]);
  });

  test("Escape answers a prompt with nothing, while an open confirm keeps its own answer", async () => {
    await tab.page.evaluate(() => {
      window.fixture.answers = [];
      window.fixture.confirm("confirm", { title: "Keep?" });
      window.fixture.prompt("prompt", { title: "Name?" });
    });
    // Each modal dialog hides the rest of the page from assistive technology, so count them by slot.
    await expect.poll(() => tab.page.locator('[data-slot="alert-dialog-content"]').count()).toBe(2);
    await tab.page.locator('[data-slot="alert-dialog-content"] input').focus();
    await tab.page.keyboard.press("Escape");
    await expect.poll(() => answers(tab.page)).toEqual([{ tag: "prompt", answer: null }]);
    await tab.page.locator('[data-slot="alert-dialog-action"]').click();
    await expect
      .poll(() => answers(tab.page))
      .toEqual([
        { tag: "prompt", answer: null },
        { tag: "confirm", answer: true },
      ]);
  });
});

describe("splash", () => {
  // Lets React apply what the timers just changed.
  const settle = (page: Page) =>
    page.evaluate(async () => {
      for (let round = 0; round < 5; round += 1) {
        await new Promise<void>((done) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done();
          channel.port2.postMessage(0);
        });
      }
    });
  const splashState = (page: Page) =>
    page.evaluate(() => {
      const splash = document.querySelector('[role="status"][aria-label="Opening Quorvel"]');
      return splash ? (splash.classList.contains("is-leaving") ? "leaving" : "shown") : "gone";
    });

  test("stays at least 3,450 ms and is removed 240 ms after it starts to leave", async () => {
    // Time stands still from before the page loads; only runFor moves it.
    const tab = await rig.open("/?splash", {
      clock: true,
      beforeLoad: (page) => page.clock.pauseAt(Date.now() + 1000),
    });
    await tab.page.getByRole("status", { name: "Opening Quorvel" }).waitFor();
    const mountedAt = await tab.page.evaluate(() => window.fixture.splashMountedAt!);
    const now = () => tab.page.evaluate(() => Date.now());
    await tab.page.clock.runFor(mountedAt + 3449 - (await now()));
    await settle(tab.page);
    expect(await splashState(tab.page)).toBe("shown");
    await tab.page.clock.runFor(1);
    await settle(tab.page);
    expect(await splashState(tab.page)).toBe("leaving");
    await tab.page.clock.runFor(239);
    await settle(tab.page);
    expect(await splashState(tab.page)).toBe("leaving");
    await tab.page.clock.runFor(1);
    await settle(tab.page);
    expect(await splashState(tab.page)).toBe("gone");
    await tab.close();
  });

  test("with reduced motion the finished mark, name and claim show at once", async () => {
    const tab = await rig.open("/?splash", { reducedMotion: "reduce" });
    const opacities = await tab.page.evaluate(() =>
      [".quorvel-splash-ink", ".quorvel-splash-dot-center", ".quorvel-splash-name", ".quorvel-splash-claim", ".quorvel-splash-trace"].map(
        (selector) => {
          const style = getComputedStyle(document.querySelector(selector)!);
          return style.display === "none" ? "hidden" : style.opacity;
        },
      ),
    );
    expect(opacities).toEqual(["1", "1", "1", "1", "hidden"]);
    await tab.close();
  });
});

describe("locale", () => {
  // Found by its slot: its accessible name is itself a catalog text.
  const languageButton = (page: Page) => page.locator('[data-slot="dropdown-menu-trigger"]');

  async function recordCookieWrites(page: Page) {
    await page.addInitScript(() => {
      const descriptor = Object.getOwnPropertyDescriptor(Document.prototype, "cookie")!;
      const writes: string[] = [];
      (window as any).cookieWrites = writes;
      Object.defineProperty(Document.prototype, "cookie", {
        get: descriptor.get,
        set(value: string) {
          writes.push(value);
          descriptor.set!.call(this, value);
        },
      });
    });
  }
  const cookieWrites = (page: Page) => page.evaluate(() => (window as any).cookieWrites as string[]);

  test("?lang=de starts in German, writes the cookie exactly and keeps German after a reload without it", async () => {
    const tab = await rig.open("/?lang=de", { beforeLoad: recordCookieWrites });
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Deutsch");
    expect(await languageButton(tab.page).getAttribute("aria-label")).toBe("Sprache");
    expect(await cookieWrites(tab.page)).toEqual(["quorvel-locale=de;path=/;max-age=31536000;samesite=lax"]);
    const [cookie] = await tab.context.cookies();
    expect(cookie).toMatchObject({ name: "quorvel-locale", value: "de", path: "/", sameSite: "Lax", secure: false });
    expect(cookie.expires - Date.now() / 1000).toBeGreaterThan(31_536_000 - 60);
    await tab.page.goto(rig.site.url("/"));
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Deutsch");
    expect(await cookieWrites(tab.page)).toEqual([]);
    await tab.close();
  });

  test("an upper-case ?lang=DE is ignored and writes no cookie", async () => {
    const tab = await rig.open("/?lang=DE", { beforeLoad: recordCookieWrites });
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("English");
    expect(await cookieWrites(tab.page)).toEqual([]);
    await tab.close();
  });

  test("a browser language of fr-CA starts in French and is not remembered", async () => {
    const tab = await rig.open("/", { locale: "fr-CA", beforeLoad: recordCookieWrites });
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Français");
    expect(await languageButton(tab.page).getAttribute("aria-label")).toBe("Langue");
    expect(await cookieWrites(tab.page)).toEqual([]);
    expect(await tab.context.cookies()).toEqual([]);
    await tab.close();
  });

  test("?lang=de wins over a cookie holding another language and replaces it", async () => {
    const tab = await rig.open("/?lang=de", {
      beforeLoad: (page) => page.context().addCookies([{ name: "quorvel-locale", value: "it", url: rig.site.origin }]),
    });
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Deutsch");
    expect((await tab.context.cookies()).map((c) => c.value)).toEqual(["de"]);
    await tab.close();
  });

  test("choosing a language in the menu switches at once and is remembered", async () => {
    const tab = await rig.open("/", { beforeLoad: recordCookieWrites });
    await languageButton(tab.page).click();
    const items = tab.page.getByRole("menuitem");
    expect(await items.allTextContents()).toEqual(["English", "Italiano", "Español", "Français", "Deutsch"]);
    await items.filter({ hasText: "Italiano" }).click();
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Italiano");
    expect(await languageButton(tab.page).getAttribute("aria-label")).toBe("Lingua");
    expect(await cookieWrites(tab.page)).toEqual(["quorvel-locale=it;path=/;max-age=31536000;samesite=lax"]);
    await tab.page.reload();
    await expect.poll(() => languageButton(tab.page).textContent()).toBe("Italiano");
    await tab.close();
  });
});

describe("crash screen", () => {
  test("a rendering error shows the crash screen with its message, and Try again draws again", async () => {
    const tab = await rig.open("/");
    await tab.page.getByTestId("drawing").waitFor();
    await tab.page.evaluate(() => {
      window.fixture.breakDrawing = true;
      window.dispatchEvent(new Event("fixture:redraw"));
    });
    const screen = tab.page.getByRole("alert");
    await screen.waitFor();
    expect(await screen.getByRole("heading").textContent()).toBe("Something in the app stopped drawing.");
    expect(await screen.locator("pre").textContent()).toBe("the drawing broke");
    expect(tab.console.some((line) => line.startsWith("error: Quorvel crashed while rendering"))).toBe(true);
    await tab.page.evaluate(() => (window.fixture.breakDrawing = false));
    await screen.getByRole("button", { name: "Try again" }).click();
    await tab.page.getByTestId("drawing").waitFor();
    expect(await screen.count()).toBe(0);
    await tab.close();
  });
});

describe("theme", () => {
  test("the mode toggle presses exactly one button and the choice is stored under its key", async () => {
    const tab = await rig.open("/");
    const toggle = tab.page.getByRole("group", { name: "Theme mode" });
    const pressed = () =>
      toggle.locator('[aria-pressed="true"]').evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")));
    expect(await pressed()).toEqual(["Light mode"]);
    await toggle.getByRole("button", { name: "Dark mode" }).click();
    expect(await pressed()).toEqual(["Dark mode"]);
    const stored = await tab.page.evaluate(() => JSON.parse(localStorage.getItem("quorvel:theme:v1")!));
    expect(stored).toEqual({ state: { themeMode: "dark" }, version: 0 });
    await tab.page.reload();
    await expect.poll(pressed).toEqual(["Dark mode"]);
    await tab.close();
  });

  test("the html element follows the mode, and in system mode the system's scheme as it changes", async () => {
    const tab = await rig.open("/");
    const look = () =>
      tab.page.evaluate(() => ({
        dark: document.documentElement.classList.contains("dark"),
        scheme: document.documentElement.style.colorScheme,
        background: getComputedStyle(document.body).backgroundColor,
      }));
    const toggle = tab.page.getByRole("group", { name: "Theme mode" });
    await expect.poll(look).toMatchObject({ dark: false, scheme: "light" });
    const light = (await look()).background;
    await toggle.getByRole("button", { name: "Dark mode" }).click();
    await expect.poll(look).toMatchObject({ dark: true, scheme: "dark" });
    expect((await look()).background).not.toBe(light);
    await tab.page.emulateMedia({ colorScheme: "dark" });
    await toggle.getByRole("button", { name: "System theme" }).click();
    await expect.poll(look).toMatchObject({ dark: true, scheme: "dark" });
    await tab.page.emulateMedia({ colorScheme: "light" });
    await expect.poll(look).toMatchObject({ dark: false, scheme: "light" });
    await tab.close();
  });

  test("every token is a utility colour that renders", async () => {
    const tab = await rig.open("/");
    const transparent = await tab.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("[data-swatch]")]
        .filter((swatch) => ["rgba(0, 0, 0, 0)", "transparent", ""].includes(getComputedStyle(swatch).backgroundColor))
        .map((swatch) => swatch.dataset.swatch),
    );
    expect(transparent).toEqual([]);
    await tab.close();
  });

  test("the window corner makes room for window buttons only under a native overlay title bar", async () => {
    const tab = await rig.open("/");
    const paddingWith = (classes: string[]) =>
      tab.page.evaluate((names) => {
        document.documentElement.classList.remove("quorvel-native", "quorvel-overlay-titlebar");
        document.documentElement.classList.add(...names);
        return getComputedStyle(document.querySelector(".quorvel-window-corner")!).paddingTop;
      }, classes);
    expect(await paddingWith([])).toBe("0px");
    expect(await paddingWith(["quorvel-native"])).toBe("0px");
    expect(await paddingWith(["quorvel-native", "quorvel-overlay-titlebar"])).toBe("56px");
    await tab.close();
  });
});

describe("the bridge stand-in's host HTTP client", () => {
  test("forwards a request and streams the answer back in pieces", async () => {
    const service = createServer((request, response) => {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.writeHead(201, { "content-type": "text/plain", "x-echo": request.headers["x-probe"] ?? "" });
        response.write(`${request.method} ${request.url} `);
        setTimeout(() => response.end(`got ${body}`), 50);
      });
    });
    await new Promise<void>((done) => service.listen(0, "127.0.0.1", done));
    const origin = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
    const tab = await rig.open("/", { bridge: {} });
    const answer = await tab.page.evaluate(async (url) => {
      const response = await window.fixture.hostFetch(url, { method: "POST", body: "é!", headers: { "x-probe": "7" } });
      return { status: response.status, echo: response.headers.get("x-echo"), text: await response.text() };
    }, `${origin}/api/v1/things?x=1`);
    expect(answer).toEqual({ status: 201, echo: "7", text: "POST /api/v1/things?x=1 got é!" });
    expect(tab.calls().map((call) => call.command)).toEqual(
      expect.arrayContaining(["plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body"]),
    );
    await tab.close();
    await new Promise((done) => service.close(done));
  });

  test("an unreachable server is a network error, as a browser's fetch reports it", async () => {
    const tab = await rig.open("/", { bridge: {} });
    const failure = await tab.page.evaluate(() =>
      window.fixture.hostFetch("http://127.0.0.1:9/").then(
        () => "answered",
        (error: Error) => `${error.name}: ${error.message.slice(0, 15)}`,
      ),
    );
    expect(failure).toBe("TypeError: network error: ");
    await tab.close();
  });
});
