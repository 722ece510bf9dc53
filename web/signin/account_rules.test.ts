import { describe, expect, it } from "vitest";
import { ApiError } from "@/api/client";
import { isUsablePublishableKey, profileInitials, signInErrorText, workspaceErrorText } from "./account_rules";

describe("profileInitials", () => {
  it.each([
    [{ name: "ada king lovelace", email: "ada@example.org" }, "AK"],
    [{ name: "  Émile  ", email: "" }, "É"],
    [{ name: "", email: "zoe@example.org" }, "Z"],
    [{ name: "", email: "" }, "?"],
    [null, "?"],
  ])("%j -> %s", (profile, initials) => {
    expect(profileInitials(profile)).toBe(initials);
  });
});

describe("isUsablePublishableKey", () => {
  it.each([
    ["pk_live_cXVvcnZlbC5zdGFuZGluLmwk", true],
    ['  "pk_test_cXVvcnZlbC5zdGFuZGluLmwk"  ', true],
    ["'pk_live_cXVvcnZlbC5zdGFuZGluLmwk'", true],
    ["pk_live_cXVvcnZlbC...", false],
    ["pk_live_short", false],
    ["sk_live_cXVvcnZlbC5zdGFuZGluLmwk", false],
    ["", false],
  ])("%j -> %s", (key, usable) => {
    expect(isUsablePublishableKey(key)).toBe(usable);
  });
});

describe("error texts", () => {
  it.each([
    [new ApiError(401, "No session"), "401 — No session"],
    [new Error("offline"), "offline"],
    ["the keychain is locked", "the keychain is locked"],
  ])("a failed workspace load shows %o as %j", (error, text) => {
    expect(workspaceErrorText(error)).toBe(text);
  });

  it("a sign-in failure shows the message, or a native command's rejected text", () => {
    expect(signInErrorText(new Error("The sign-in was cancelled."))).toBe("The sign-in was cancelled.");
    expect(signInErrorText("no free loopback port")).toBe("no free loopback port");
  });
});
