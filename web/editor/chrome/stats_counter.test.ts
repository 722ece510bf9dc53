import { describe, expect, it } from "vitest";
import { countAtOnceLength, StatsCounter, type Stats } from "./stats_counter";
import { countStatsSource, type StatsSource } from "./stats_text";

const long = (word: string) => `${word} `.repeat(Math.ceil((countAtOnceLength + 1) / (word.length + 1)));
const text = (value: string): StatsSource => ({ kind: "text", text: value });
const settle = () => new Promise<void>((done) => setTimeout(done, 0));

/** A worker whose answers the test gives, in any order. */
function fakeRemote() {
  const jobs: { source: StatsSource; answer(): void; fail(): void }[] = [];
  const remote = (source: StatsSource) =>
    new Promise<Stats>((resolve, reject) => {
      jobs.push({ source, answer: () => resolve(countStatsSource(source)), fail: () => reject(new Error("stopped")) });
    });
  return { jobs, remote };
}

describe("StatsCounter", () => {
  it("counts a short text at once and a long one away from the main thread", async () => {
    const shown: Stats[] = [];
    const { jobs, remote } = fakeRemote();
    const counter = new StatsCounter((stats) => shown.push(stats), remote);
    counter.count(text("Two words"));
    expect(shown).toEqual([{ words: 2, characters: 9 }]);
    expect(jobs).toHaveLength(0);

    counter.count(text(long("rain")));
    expect(jobs).toHaveLength(1);
    expect(shown).toHaveLength(1);
    jobs[0].answer();
    await settle();
    expect(shown.at(-1)).toEqual(countStatsSource(text(long("rain"))));
  });

  it("sends only the newest text once the one being counted is done", async () => {
    const shown: Stats[] = [];
    const { jobs, remote } = fakeRemote();
    const counter = new StatsCounter((stats) => shown.push(stats), remote);
    const [first, second, third] = [long("a"), long("a b"), long("a b c")];
    counter.count(text(first));
    counter.count(text(second));
    counter.count(text(third));
    expect(jobs.map((job) => job.source.text)).toEqual([first]);
    jobs[0].answer();
    await settle();
    expect(jobs.map((job) => job.source.text)).toEqual([first, third]);
    jobs[1].answer();
    await settle();
    expect(shown).toEqual([countStatsSource(text(first)), countStatsSource(text(third))]);
  });

  it("drops the answer for a long text once a newer short one is shown", async () => {
    const shown: Stats[] = [];
    const { jobs, remote } = fakeRemote();
    const counter = new StatsCounter((stats) => shown.push(stats), remote);
    counter.count(text(long("word")));
    counter.count(text("now short"));
    jobs[0].answer();
    await settle();
    expect(shown).toEqual([{ words: 2, characters: 9 }]);
  });

  it.each<[string, (jobs: ReturnType<typeof fakeRemote>["jobs"]) => void, boolean]>([
    ["no worker can start", () => undefined, true],
    ["the worker stops", (jobs) => jobs[0].fail(), false],
  ])("counts on the main thread when %s", async (_name, stop, noWorker) => {
    const shown: Stats[] = [];
    const fake = fakeRemote();
    const counter = new StatsCounter((stats) => shown.push(stats), noWorker ? () => null : fake.remote);
    counter.count(text(long("rain")));
    stop(fake.jobs);
    await settle();
    expect(shown).toEqual([countStatsSource(text(long("rain")))]);
  });

  it("shows nothing once ended", async () => {
    const shown: Stats[] = [];
    const { jobs, remote } = fakeRemote();
    const counter = new StatsCounter((stats) => shown.push(stats), remote);
    counter.count(text(long("rain")));
    counter.count(text(long("rain rain")));
    counter.end();
    jobs[0].answer();
    await settle();
    expect(shown).toEqual([]);
    expect(jobs).toHaveLength(1);
  });
});
