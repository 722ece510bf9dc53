// Quotations and list items are lexed by marked calling itself, one call deeper per level, and
// emphasis, links and tags inside text the same: a few hundred levels run the stack out. Past
// these depths a construct is not read as one, so its characters stay text.

const MAX_BLOCK_NESTING = 40;
const MAX_INLINE_NESTING = 40;
const depth = { block: 0, inline: 0 };

function nested<T>(kind: keyof typeof depth, limit: number, read: () => T): T | undefined {
  if (depth[kind] >= limit) return undefined;
  depth[kind] += 1;
  try {
    return read();
  } finally {
    depth[kind] -= 1;
  }
}

/** `read()` one quotation or list level deeper; undefined (no such block) past the limit. */
export const blockNesting = <T>(read: () => T): T | undefined => nested("block", MAX_BLOCK_NESTING, read);

/** `read()` one inline construct deeper; undefined (no such construct) past the limit. */
export const inlineNesting = <T>(read: () => T): T | undefined => nested("inline", MAX_INLINE_NESTING, read);
