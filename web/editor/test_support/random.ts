// A small seeded generator for tests that try many made-up inputs: the same seed gives the same
// cases, so a failing seed can be run again.

/** A function answering whole numbers from 0 to n - 1, the same sequence for the same seed. */
export function seededRandom(seed: number): (n: number) => number {
  let state = seed >>> 0 || 1;
  return (n) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % n;
  };
}
