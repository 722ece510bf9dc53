// A small seeded generator for tests and benchmarks that try many made-up inputs: the same seed
// gives the same cases, so a failing seed can be run again and a benchmark measures the same
// text each time.

/** The xorshift32 sequence of a seed: whole numbers from 0 to 2^32 - 1. */
function xorshift(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
}

/** A function answering whole numbers from 0 to n - 1, the same sequence for the same seed. */
export function seededRandom(seed: number): (n: number) => number {
  const next = xorshift(seed);
  return (n) => next() % n;
}

/** A function answering fractions from 0 up to 1, the same sequence for the same seed. */
export function seededFraction(seed: number): () => number {
  const next = xorshift(seed);
  return () => next() / 4294967296;
}
