import { describe, expect, it } from "vitest";
import { detectProjectLanguage } from "./project_language";
import { docNode, project } from "../../tests/support/projects";

const withPreviews = (...previews: string[]) =>
  project(
    "p",
    previews.map((preview, i) => docNode(`d${i}`, null, i, { preview })),
  );

describe("detectProjectLanguage", () => {
  it.each([
    ["English", ["The keeper and the lamp of the tower, in the night."], "en"],
    ["Italian", ["Non so che cosa sia, ma per una volta il mare è calmo."], "it"],
    ["German", ["Der Wind und die Wellen, das ist nicht mit den Augen zu sehen."], "de"],
    ["previews joined with spaces count across documents", ["Walking", "and", "talking"], "en"],
    ["no common word", ["Xyzzy plugh."], "auto"],
    ["blank", ["", "   "], "auto"],
    // "que" and "de" count for French, Spanish and Portuguese alike; the earlier wins.
    ["a tie goes to the earlier language", ["x que de x"], "fr"],
  ])("%s", (_name, previews, expected) => {
    expect(detectProjectLanguage(withPreviews(...previews))).toBe(expected);
  });
});
