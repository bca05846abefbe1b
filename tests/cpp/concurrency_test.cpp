/*
 * Drives the sharded map and set, the lazy value, the arena and the thread pool from several
 * threads at once and checks the results once the threads are done. In the threaded tests,
 * run_on_threads hands each thread an index; threads write into slots of vectors sized beforehand,
 * picked by that index, so the results need no lock, while atomics count events that cross
 * threads. Builders return numbered values, so a second build of one key shows up as a differing
 * result. The last two tests use the process-wide pool, and the other pool tests make their own.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <memory_resource>
#include <new>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/utils/arena.hpp"
#include "core/utils/once.hpp"
#include "core/utils/sharded_map.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/usable_cpus.hpp"

#include "allocation_counter.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using namespace std::chrono_literals;
using testing_support::allocation_count;
using testing_support::run_on_threads;

// ---- ShardedMap ----

TEST(ShardedMapConcurrency, ShardCountIsRoundedUpToAPowerOfTwo) {
  // Zero still yields one shard, and a count that is no power of two goes up to the next one, so 9
  // gives 16. Large requests are capped: 1 << 20 comes back as 1 << 16.
  struct Case {
    std::size_t requested;
    std::size_t expected;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{8, 8}, Case{9, 16},
                        Case{1u << 20, 1u << 16}}) {
    ShardedMap<int, int> map(c.requested);
    EXPECT_EQ(map.shard_count(), c.expected) << "requested " << c.requested;
  }
  ShardedMap<int, int> by_default;
  EXPECT_GE(by_default.shard_count(), 2u);
  EXPECT_TRUE(std::has_single_bit(by_default.shard_count()));
}

TEST(ShardedMapConcurrency, SingleThreadedOperations) {
  ShardedMap<std::string, std::string> map(4);
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.find(std::string_view("src/main.cpp")).has_value());

  // The first call builds and stores the value; the next one passes a factory that throws, so the
  // test would fail if a present key ever ran it.
  EXPECT_EQ(map.get_or_insert_with(std::string_view("src/main.cpp"), [] { return std::string("$P1"); }), "$P1");
  // A present key keeps its value; the factory is not called.
  EXPECT_EQ(map.get_or_insert_with(std::string_view("src/main.cpp"),
                                   []() -> std::string { throw std::logic_error("must not build"); }),
            "$P1");
  EXPECT_TRUE(map.try_insert(std::string_view("lib/util.cpp"), "$P2"));
  // try_insert leaves a present key alone and returns false, so "$P9" is dropped here, whereas
  // insert_or_assign below replaces "$P2" with "$P3".
  EXPECT_FALSE(map.try_insert(std::string_view("lib/util.cpp"), "$P9"));
  EXPECT_EQ(map.find("lib/util.cpp"), std::optional<std::string>("$P2"));
  map.insert_or_assign(std::string_view("lib/util.cpp"), "$P3");
  map.insert_or_assign(std::string("include/a.hpp"), std::string("$P4"));
  EXPECT_EQ(map.find(std::string("lib/util.cpp")), std::optional<std::string>("$P3"));
  EXPECT_TRUE(map.contains(std::string_view("include/a.hpp")));
  EXPECT_FALSE(map.contains(std::string_view("include/b.hpp")));
  EXPECT_EQ(map.size(), 3u);
  std::size_t by_shard = 0;
  for (std::size_t shard = 0; shard < map.shard_count(); ++shard) by_shard += map.shard_size(shard);
  EXPECT_EQ(by_shard, 3u);
  // An index one past the last shard counts as an empty shard rather than an error.
  EXPECT_EQ(map.shard_size(map.shard_count()), 0u);

  std::string seen;
  EXPECT_TRUE(map.find(std::string_view("include/a.hpp"), [&](const std::string& v) { seen = v; }));
  EXPECT_EQ(seen, "$P4");
  // On a miss the visitor must not run, so seen keeps the text from the hit before it.
  EXPECT_FALSE(map.find(std::string_view("nope"), [&](const std::string&) { seen = "called"; }));
  EXPECT_EQ(seen, "$P4");

  auto entries = map.snapshot();
  // The order of a snapshot depends on how keys fall into shards, so it is sorted before it is
  // compared.
  std::sort(entries.begin(), entries.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"include/a.hpp", "$P4"}, {"lib/util.cpp", "$P3"}, {"src/main.cpp", "$P1"}};
  EXPECT_EQ(entries, expected);

  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_FALSE(map.contains(std::string_view("src/main.cpp")));
}

TEST(ShardedMapConcurrency, StoredValuesStayInPlaceWhileTheMapGrows) {
  ShardedMap<std::string, std::string> map(2);
  // The reference is held over 19,999 further inserts into just two shards. Callers may keep such
  // references only as long as growth leaves stored entries where they are; if entries moved,
  // first would dangle.
  const std::string& first = map.insert_new(std::string("$M1"), std::string(100, 'x'));
  const char* const first_text = first.data();
  for (int i = 2; i <= 20000; ++i) map.insert_new("$M" + std::to_string(i), "text " + std::to_string(i));
  EXPECT_EQ(first.data(), first_text);
  EXPECT_EQ(first, std::string(100, 'x'));
  EXPECT_EQ(map.find(std::string_view("$M1")), std::optional<std::string>(std::string(100, 'x')));
  EXPECT_EQ(map.find(std::string_view("$M20000")), std::optional<std::string>("text 20000"));
  EXPECT_EQ(map.size(), 20000u);
}

// Looks up a std::string key through a string_view and compares the allocation count before and
// after. The keys are too long for a string's inline buffer, so turning a view into a std::string
// on the way would raise the count. Results go into plain locals and are checked after the second
// count, which keeps the assertions out of the measured stretch.
TEST(ShardedMapConcurrency, LookupWithBorrowedKeyDoesNotAllocate) {
  ShardedMap<std::string, int> map;
  const std::string key = "a/rather/long/path/that/does/not/fit/inline.cpp";
  map.try_insert(key, 7);
  const std::string_view view = key;
  int value = 0;
  const std::size_t before = allocation_count();
  const bool found = map.find(view, [&](int v) { value = v; });
  const bool present = map.contains(view);
  const bool absent = map.contains(std::string_view("another/rather/long/path/not/in/the/map.cpp"));
  // The key is present with 7, so a result of 0 would mean that the factory had run.
  const int got = map.get_or_insert_with(view, [] { return 0; });
  EXPECT_EQ(allocation_count(), before);
  EXPECT_TRUE(found);
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(present);
  EXPECT_FALSE(absent);
  EXPECT_EQ(got, 7);
}

TEST(ShardedMapConcurrency, EightThreadsBuildEachSharedKeyOnce) {
  ShardedMap<std::string, std::string> map(4);
  constexpr int kKeys = 200;
  std::atomic<int> builds{0};
  // Thread t writes only to results[t], and both levels are sized up front, so no element moves
  // while the threads run.
  std::vector<std::vector<std::string>> results(8, std::vector<std::string>(kKeys));
  run_on_threads(8, [&](int t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "shared/key/" + std::to_string(k);
      results[t][k] = map.get_or_insert_with(std::string_view(key), [&] {
        // fetch_add gives each build its own number. 200 builds yield "$M1" to "$M200", so a key
        // built twice would push the counter past kKeys and could leave two threads with different
        // texts.
        return "$M" + std::to_string(builds.fetch_add(1) + 1);
      });
    }
  });
  EXPECT_EQ(builds.load(), kKeys);
  EXPECT_EQ(map.size(), static_cast<std::size_t>(kKeys));
  for (int t = 1; t < 8; ++t) EXPECT_EQ(results[t], results[0]) << "thread " << t;
  std::set<std::string> distinct(results[0].begin(), results[0].end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kKeys));
}

// Keys that view texts kept by the caller: each key is made once whichever thread asks first,
// its stored view is the one the maker kept, and every later lookup, through the shard and the
// table, finds that entry again for an equal text held anywhere.
TEST(ShardedMapConcurrency, EightThreadsEmplaceEachViewedKeyOnce) {
  ShardedMap<std::string_view, std::string> map(8);
  constexpr int kKeys = 300;
  // Owns the texts that the map's keys view. Each string sits behind a unique_ptr so its address
  // is fixed, and the vector has its full size from the start, so threads can fill different slots
  // without a lock.
  std::vector<std::unique_ptr<std::string>> kept(kKeys);
  std::atomic<int> builds{0};
  std::vector<std::vector<std::pair<std::string_view, std::string>>> results(
      8, std::vector<std::pair<std::string_view, std::string>>(kKeys));
  run_on_threads(8, [&](int t) {
    for (int k = 0; k < kKeys; ++k) {
      // The prefix varies the key length from 0 to 240 characters: k = 8 gives 40 of them followed
      // by "/block/8". The string dies at the end of the iteration, so the map must not keep the
      // view used for the lookup.
      const std::string key = std::string(k % 7 * 40, 'x') + "/block/" + std::to_string(k);
      results[t][k] = map.get_or_emplace(std::string_view(key), [&] {
        // Runs once per key, so a single thread writes kept[k]. The returned view points into the
        // kept string and not into the local key.
        kept[k] = std::make_unique<std::string>(key);
        return std::pair<std::string_view, std::string>(*kept[k], "$M" + std::to_string(builds.fetch_add(1) + 1));
      });
    }
  });
  EXPECT_EQ(builds.load(), kKeys);
  EXPECT_EQ(map.size(), static_cast<std::size_t>(kKeys));
  for (int k = 0; k < kKeys; ++k) {
    // Compares addresses, since equal text alone would not show that the stored key is the view
    // returned by the maker.
    EXPECT_EQ(results[0][k].first.data(), kept[k]->data()) << k;
    for (int t = 1; t < 8; ++t) EXPECT_EQ(results[t][k], results[0][k]) << "thread " << t << " key " << k;
    // A copy at another address: the lookup has to hash and compare the characters, not the
    // pointer.
    const std::string again = *kept[k];
    EXPECT_EQ(map.find(std::string_view(again)), std::optional<std::string>(results[0][k].second)) << k;
  }
}

TEST(ShardedMapConcurrency, EightThreadsWriteOwnKeysWhileReadingOthers) {
  ShardedMap<std::uint64_t, std::uint64_t> map;
  constexpr std::uint64_t kPerThread = 2000;
  std::atomic<std::uint64_t> wrong{0};
  run_on_threads(8, [&](int t) {
    // Gives each thread its own block of keys: thread 3 writes 6000 to 7999 and reads from the
    // block of thread 4, which starts at 8000.
    const std::uint64_t base = static_cast<std::uint64_t>(t) * kPerThread;
    for (std::uint64_t i = 0; i < kPerThread; ++i) {
      map.insert_or_assign(base + i, (base + i) * 3);
      // Whatever another thread has written so far must read back intact.
      const std::uint64_t other = ((t + 1) % 8) * kPerThread + i;
      // The neighbour may not have written this key yet, so a miss is fine; only a value other
      // than three times the key counts as wrong.
      if (auto v = map.find(other); v && *v != other * 3) wrong.fetch_add(1);
      // A thread's own write must be visible to it at once, whatever the other threads are doing.
      if (!map.contains(base + i)) wrong.fetch_add(1);
    }
    (void)map.size();
  });
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(map.size(), 8 * kPerThread);
  std::uint64_t sum = 0;
  map.for_each([&](std::uint64_t key, std::uint64_t value) {
    EXPECT_EQ(value, key * 3);
    sum += key;
  });
  const std::uint64_t n = 8 * kPerThread;
  // The blocks join up to the keys 0 to 15999, so their sum is 16000 * 15999 / 2 = 127992000. A
  // key that was skipped or visited twice would change it.
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

// Checks that the settled reads give the same sizes and entries as the ordinary ones. They take no
// locks, so they are valid only while nobody writes; here run_on_threads has returned before the
// first of them on a filled map.
TEST(ShardedMapConcurrency, ASettledMapReadsAsItsLockedReadsShardByShard) {
  ShardedMap<std::string, std::string> map(8);
  EXPECT_EQ(map.settled_shard_size(0), 0u);  // no shards made yet
  run_on_threads(8, [&](int t) {
    for (int i = 0; i < 500; ++i) map.insert_or_assign("key" + std::to_string(t * 500 + i), std::to_string(i));
  });
  // Every writer has joined: readers on several threads read the shards without their locks.
  using Entries = std::multiset<std::pair<std::string, std::string>>;
  // Collects one shard through either kind of visit. The multiset makes the order of visiting
  // irrelevant but keeps duplicates, so an entry visited twice would show as a difference.
  const auto entries_of = [&](std::size_t shard, bool settled) {
    Entries entries;
    const auto add = [&](const std::string& key, const std::string& value) { entries.emplace(key, value); };
    if (settled) {
      map.visit_settled_shards(shard, shard + 1, add);
    } else {
      map.visit_shards(shard, shard + 1, add);
    }
    return entries;
  };
  std::atomic<int> differing{0};
  run_on_threads(4, [&](int) {
    // The bound is inclusive on purpose: the index one past the last shard must read as the same
    // result both ways.
    for (std::size_t shard = 0; shard <= map.shard_count(); ++shard) {
      if (map.settled_shard_size(shard) != map.shard_size(shard)) differing.fetch_add(1);
      if (entries_of(shard, true) != entries_of(shard, false)) differing.fetch_add(1);
    }
  });
  EXPECT_EQ(differing.load(), 0);
  std::size_t total = 0;
  for (std::size_t shard = 0; shard < map.shard_count(); ++shard) total += map.settled_shard_size(shard);
  EXPECT_EQ(total, 4000u);
}

TEST(ShardedMapConcurrency, ExactlyOneThreadWinsEachInsert) {
  ShardedSet<std::uint64_t> seen(8);
  constexpr std::uint64_t kBlocks = 1000;
  // One counter per thread, so counting wins needs no atomic; the sum is taken after the threads
  // are done.
  std::vector<std::uint64_t> wins(8, 0);
  run_on_threads(8, [&](int t) {
    for (std::uint64_t h = 0; h < kBlocks; ++h) {
      // Multiplying by an odd constant modulo 2^64 maps different h to different values, so there
      // are exactly 1000 distinct values to win. h = 0 stays 0, which the contains check below
      // relies on.
      if (seen.insert(h * 0x9E3779B97F4A7C15ULL)) ++wins[t];
    }
  });
  EXPECT_EQ(std::accumulate(wins.begin(), wins.end(), std::uint64_t{0}), kBlocks);
  EXPECT_EQ(seen.size(), kBlocks);
  EXPECT_TRUE(seen.contains(0u));
  seen.clear();
  EXPECT_TRUE(seen.empty());
}

// Thread 0 clears the set 20 times while all threads insert. How many entries survive depends on
// timing, so nothing is asserted about that; the test clears once more and checks that the set
// still inserts and counts.
TEST(ShardedMapConcurrency, ClearRacingInsertsLeavesAUsableMap) {
  ShardedSet<std::uint64_t> seen(4);
  run_on_threads(8, [&](int t) {
    for (std::uint64_t i = 0; i < 2000; ++i) {
      if (t == 0 && i % 100 == 0) {
        seen.clear();
      } else {
        // Each thread gets its own remainder modulo 8, so no two threads insert the same value.
        seen.insert(i * 8 + static_cast<std::uint64_t>(t));
      }
    }
  });
  seen.clear();
  EXPECT_TRUE(seen.insert(42u));
  EXPECT_EQ(seen.size(), 1u);
}

TEST(ShardedMapConcurrency, VisitorOfForEachMayWriteToTheMap) {
  ShardedMap<std::string, int> map(2);
  for (int i = 0; i < 10; ++i) map.try_insert(std::to_string(i), i);
  // The write would deadlock if for_each held a lock that insert_or_assign needs while it calls
  // the visitor. The new entries must not be visited in turn either: "7" adds "7x" with 107, but a
  // visit to "7x" would add "7xx" and take the size past 20.
  map.for_each([&](const std::string& key, int value) { map.insert_or_assign(key + "x", value + 100); });
  EXPECT_EQ(map.size(), 20u);
  EXPECT_EQ(map.find("7x"), std::optional<int>(107));
}

// ---- Lazy ----

// Constant-initialised and trivially destructible: a Lazy takes part in no static init or exit order.
constinit const Lazy<std::string> kGreeting{[] { return std::string("hello"); }};
static_assert(std::is_trivially_destructible_v<Lazy<std::string>>);

// Lives outside the test because the builder is a plain function and cannot capture a local
// counter; the test resets it first.
std::atomic<int> g_slow_builds{0};
std::vector<int> build_slow_table() {
  g_slow_builds.fetch_add(1);
  // Keeps the build running long enough for the other threads to arrive in the middle of it.
  std::this_thread::sleep_for(20ms);
  return {1, 2, 3};
}

TEST(LazyConcurrency, ConcurrentFirstCallersWaitForOneBuild) {
  g_slow_builds = 0;
  const Lazy<std::vector<int>> table{build_slow_table};
  std::vector<const std::vector<int>*> seen(8, nullptr);
  run_on_threads(8, [&](int t) { seen[t] = &table.get(); });
  EXPECT_EQ(g_slow_builds.load(), 1);
  // Equal addresses show that all callers got the same stored object and not equal copies.
  for (const auto* built : seen) ASSERT_EQ(built, seen[0]);
  EXPECT_EQ(*seen[0], (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(table->size(), 3u);
  EXPECT_EQ(g_slow_builds.load(), 1);
  EXPECT_EQ(*kGreeting, "hello");
}

std::atomic<int> g_flaky_attempts{0};
std::string build_flaky() {
  // fetch_add returns the old count, so the first attempt sees 0 and throws, and later ones
  // succeed.
  if (g_flaky_attempts.fetch_add(1) == 0) throw std::runtime_error("first build fails");
  return "built";
}

TEST(LazyConcurrency, FailedBuildIsRetriedByTheNextCaller) {
  g_flaky_attempts = 0;
  const Lazy<std::string> flaky{build_flaky};
  EXPECT_THROW(flaky.get(), std::runtime_error);
  EXPECT_EQ(*flaky, "built");
  EXPECT_EQ(*flaky, "built");
  // One attempt threw and one succeeded; the second dereference reused the stored value, otherwise
  // this would be 3.
  EXPECT_EQ(g_flaky_attempts.load(), 2);
}

// ---- Arena ----

TEST(Arena, CopiesOutliveTheirSourceAndGrowthKeepsEarlierCopies) {
  // The 500 texts have 36 to 38 characters each, far more than 64 bytes together. The views are
  // checked only after the last copy, when each source string is gone, so they must point into
  // arena memory that growth left in place.
  Arena arena(64);
  std::vector<std::string_view> views;
  for (int i = 0; i < 500; ++i) {
    std::string source = "line number " + std::to_string(i) + " with some padding text";
    views.push_back(arena.copy(source));
    EXPECT_NE(views.back().data(), source.data());
  }
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(views[i], "line number " + std::to_string(i) + " with some padding text");
  }
  // Copying an empty text must not allocate.
  const std::size_t before = allocation_count();
  EXPECT_TRUE(arena.copy("").empty());
  EXPECT_EQ(allocation_count(), before);

  // Declared after the arena and so destroyed before it, as its elements live in the arena's
  // memory.
  std::pmr::vector<int> numbers(arena.allocator<int>());
  for (int i = 0; i < 100; ++i) numbers.push_back(i);
  EXPECT_EQ(numbers.get_allocator().resource(), arena.resource());
  EXPECT_EQ(std::accumulate(numbers.begin(), numbers.end(), 0), 4950);
}

// ---- ThreadPool ----

TEST(ThreadPoolTest, ZeroThreadsMeansOne) {
  ThreadPool pool(0);
  EXPECT_EQ(pool.thread_count(), 1u);
  const std::vector<int> items = {1, 2, 3};
  EXPECT_EQ(pool.map(items, [](int v) { return v * 2; }), (std::vector<int>{2, 4, 6}));
}

TEST(ThreadPoolTest, ResultsComeBackInSubmissionOrder) {
  for (std::size_t threads : {1u, 3u, 8u}) {
    ThreadPool pool(threads);
    std::vector<int> items(300);
    std::iota(items.begin(), items.end(), 0);
    // Earlier items take longer, so they tend to finish last.
    const auto results = pool.map(items, [](int v) {
      // Item 0 sleeps 8 ms and item 7 sleeps 1 ms, so results gathered in order of completion
      // would come out shuffled.
      if (v < 8) std::this_thread::sleep_for(std::chrono::milliseconds(8 - v));
      return std::to_string(v * v);
    });
    ASSERT_EQ(results.size(), items.size());
    // Each item equals its own index, so v serves both as the position and as the input.
    for (int v : items) EXPECT_EQ(results[v], std::to_string(v * v)) << threads << " threads";
    EXPECT_TRUE(pool.map(std::vector<int>{}, [](int v) { return v; }).empty());
  }
}

TEST(ThreadPoolTest, ASingleItemRunsOnTheCallingThreadAndItsFailureReachesTheCaller) {
  ThreadPool pool(4);
  const std::thread::id caller = std::this_thread::get_id();
  // Returning the thread id from the task shows where it ran: a lone item is not handed to a
  // worker.
  const auto ran_on = pool.map(std::vector<int>{7}, [](int) { return std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>{caller}));
  EXPECT_THROW(pool.map(std::vector<int>{1}, [](int) -> int { throw std::runtime_error("one item"); }),
               std::runtime_error);
  // Two items are still handed to the workers.
  EXPECT_EQ(pool.map(std::vector<int>{1, 2}, [](int v) { return v * 3; }), (std::vector<int>{3, 6}));
}

TEST(ThreadPoolTest, TasksRunInParallel) {
  ThreadPool pool(4);
  std::atomic<int> arrived{0};
  const std::vector<int> items(4, 0);
  // Each task waits until all four are running at once, giving way to the others meanwhile; a
  // pool that ran them one by one would give up waiting instead, after far more turns than four
  // running threads need.
  const auto met = pool.map(items, [&](int) {
    arrived.fetch_add(1);
    // The count never goes down, so a task that looks late still sees four and leaves. The limit
    // on turns makes a pool without parallelism fail the test instead of hanging it.
    for (long turns = 0; arrived.load() < 4; ++turns) {
      if (turns == 10'000'000) return false;
      std::this_thread::yield();
    }
    return true;
  });
  EXPECT_EQ(met, (std::vector<bool>{true, true, true, true}));
}

TEST(ThreadPoolTest, FirstExceptionInSubmissionOrderIsRethrownAfterAllTasks) {
  ThreadPool pool(4);
  std::vector<int> items(100);
  std::iota(items.begin(), items.end(), 0);
  std::atomic<int> finished{0};
  try {
    pool.map(items, [&](int v) {
      // The later failure happens first in time.
      if (v == 30) {
        std::this_thread::sleep_for(30ms);
        finished.fetch_add(1);
        throw std::runtime_error("item 30");
      }
      if (v == 70) {
        // Counted before the throw, as on the other paths, so a total of 100 means that every task
        // ran despite the failures.
        finished.fetch_add(1);
        throw std::invalid_argument("item 70");
      }
      finished.fetch_add(1);
      return v;
    });
    ADD_FAILURE() << "map did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "item 30");
  }
  EXPECT_EQ(finished.load(), 100);
  // The pool keeps working after a failed batch.
  EXPECT_EQ(pool.map(items, [](int v) { return v + 1; })[99], 100);
}

TEST(ThreadPoolTest, BesideRunsOnTheCallerWhileItemsRunAndItsFailureComesFirst) {
  ThreadPool pool(2);
  std::vector<int> items(50);
  std::iota(items.begin(), items.end(), 0);
  std::atomic<int> finished{0};
  std::thread::id beside_thread;
  // The caller's work waits for a worker to have run an item: both run at once.
  const auto doubled = pool.map_beside(items, [&](int v) { finished.fetch_add(1); return 2 * v; }, [&] {
    beside_thread = std::this_thread::get_id();
    while (finished.load() == 0) std::this_thread::yield();
  });
  EXPECT_EQ(beside_thread, std::this_thread::get_id());
  EXPECT_EQ(doubled[49], 98);
  finished = 0;
  try {
    // Both sides fail here. The caller's exception wins over that of item 3, and it is rethrown
    // only after all 50 items have run.
    pool.map_beside(items, [&](int v) {
      finished.fetch_add(1);
      if (v == 3) throw std::invalid_argument("item 3");
      return v;
    }, [] { throw std::runtime_error("beside"); });
    ADD_FAILURE() << "map_beside did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "beside");
  }
  EXPECT_EQ(finished.load(), 50);
  // No items: only the caller's work.
  bool ran = false;
  EXPECT_TRUE(pool.map_beside(std::vector<int>{}, [](int v) { return v; }, [&] { ran = true; }).empty());
  EXPECT_TRUE(ran);
}

TEST(ThreadPoolTest, NestedMapFromInsideTasksDoesNotDeadlock) {
  for (std::size_t threads : {1u, 2u, 4u}) {
    // With a single worker, a task that merely blocked on its inner map would leave nobody to run
    // the inner items, so a waiting thread has to help with the work.
    ThreadPool pool(threads);
    std::vector<int> outer(8);
    std::iota(outer.begin(), outer.end(), 0);
    const auto sums = pool.map(outer, [&](int o) {
      std::vector<int> inner(6);
      std::iota(inner.begin(), inner.end(), 0);
      const auto parts = pool.map(inner, [&](int i) {
        const std::vector<int> leaves = {o, i, 1};
        const auto leaf = pool.map(leaves, [](int v) { return v; });
        return std::accumulate(leaf.begin(), leaf.end(), 0);
      });
      return std::accumulate(parts.begin(), parts.end(), 0);
    });
    // Each leaf map sums to o + i + 1, and adding that for i from 0 to 5 gives 6 * o + 15 + 6. For
    // o = 2 that is 33.
    for (int o = 0; o < 8; ++o) EXPECT_EQ(sums[o], 6 * o + 15 + 6) << threads << " threads";
  }
}

TEST(ThreadPoolTest, SeveralOutsideThreadsShareOnePool) {
  ThreadPool pool(3);
  std::vector<int> failures(6, 0);
  run_on_threads(6, [&](int t) {
    for (int round = 0; round < 20; ++round) {
      std::vector<int> items(50);
      // Callers use ranges that do not overlap: thread 2 in round 5 sends 2005 to 2054. A result
      // delivered to the wrong caller would therefore show as a mismatch.
      std::iota(items.begin(), items.end(), t * 1000 + round);
      const auto out = pool.map(items, [](int v) { return v * 2; });
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (out[i] != items[i] * 2) ++failures[t];
      }
    }
  });
  EXPECT_EQ(failures, std::vector<int>(6, 0));
}

TEST(ThreadPoolTest, DetachedWorkRunsWithoutAWaitingCaller) {
  // Declared outside the pool's scope because queued tasks still add to it while the pool is being
  // destroyed.
  std::atomic<int> done{0};
  {
    ThreadPool pool(3);
    for (int i = 0; i < 200; ++i) {
      pool.detach([&done, i] {
        // Nobody waits for a detached task, so its exception has no caller to reach; it is dropped
        // and the worker goes on to later tasks.
        if (i % 7 == 0) throw std::runtime_error("dropped");
        done.fetch_add(1);
      });
    }
    // Detached from a task, too; a map in between still returns its own results.
    const std::vector<int> results = pool.map(std::vector<int>{1, 2, 3}, [&](int v) {
      pool.detach([&done] { done.fetch_add(1); });
      return v * 2;
    });
    EXPECT_EQ(results, (std::vector<int>{2, 4, 6}));
  }  // the pool runs what is queued before its workers stop
  // The multiples of 7 from 0 to 196 make 29 tasks that throw before counting, and the map
  // detaches 3 more, which leaves 174.
  EXPECT_EQ(done.load(), 200 - 29 + 3);
}

TEST(ThreadPoolTest, GlobalPoolIsOneInstanceSizedToTheUsableCpus) {
  std::vector<ThreadPool*> seen(8, nullptr);
  // Eight threads ask for the pool at once, so if its creation is still due, they race for it and
  // must all get one instance.
  run_on_threads(8, [&](int t) { seen[t] = &ThreadPool::global(); });
  for (auto* pool : seen) EXPECT_EQ(pool, seen[0]);
  // The CPUs this process may use (its affinity and quota), which a pinned run has fewer of than the machine.
  EXPECT_EQ(seen[0]->thread_count(), usable_cpu_count());
}

TEST(ThreadPoolTest, ForkedChildGetsAWorkingPool) {
  ThreadPool& parent_pool = ThreadPool::global();
  std::vector<int> items(64);
  std::iota(items.begin(), items.end(), 0);
  // Puts the parent's pool to work before the fork, so the child inherits a pool object that has
  // been in use. fork copies only the calling thread, not the workers.
  ASSERT_EQ(parent_pool.map(items, [](int v) { return v; }).size(), items.size());

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent's workers do not exist here; a pool that still used them would hang.
    alarm(20);
    ThreadPool& pool = ThreadPool::global();
    const auto doubled = pool.map(items, [](int v) { return v * 2; });
    // The child must get a pool at another address than the inherited one, as well as correct
    // results.
    bool ok = &pool != &parent_pool && doubled.size() == items.size();
    for (std::size_t i = 0; ok && i < items.size(); ++i) ok = doubled[i] == items[i] * 2;
    // _exit skips static destructors and exit handlers, which belong to the parent's run and could
    // wait for threads that the child does not have. The outcome travels back as the exit status.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that hangs is ended by the alarm signal, so this check names the signal. The exit
  // status below has a meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent's pool is unaffected.
  EXPECT_EQ(&ThreadPool::global(), &parent_pool);
  EXPECT_EQ(parent_pool.map(items, [](int v) { return v + 1; })[63], 64);
}

}  // namespace
}  // namespace brevora
