// Typed straight quotes become curly ones; which one depends only on the character before.

import { Extension, InputRule } from "@tiptap/core";

const OPENS_AFTER = /[\s{[(<"'‘“]/;

/** The curly form of a typed straight quote, given the text before it in the textblock. */
export function curlyQuote(quote: '"' | "'", textBefore: string): string {
  const previous = textBefore[textBefore.length - 1];
  const opening = previous === undefined || OPENS_AFTER.test(previous);
  if (quote === '"') return opening ? "“" : "”";
  return opening ? "‘" : "’";
}

function quoteRule(quote: '"' | "'"): InputRule {
  return new InputRule({
    find: quote === '"' ? /"$/ : /'$/,
    handler: ({ state, range, match }) => {
      const before = (match.input ?? "").slice(0, match.index);
      state.tr.insertText(curlyQuote(quote, before), range.from, range.to);
    },
  });
}

export const SmartQuotes = Extension.create({
  name: "smartQuotes",

  addInputRules() {
    return [quoteRule('"'), quoteRule("'")];
  },
});
