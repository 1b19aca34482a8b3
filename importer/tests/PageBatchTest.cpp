// Page batches: full by page count or by bytes, stored in order with their texts deflated,
// buffers kept between batches within the budget whatever the page sizes, and the split of
// the memory limit between the batches and the database engine.
#include "importer/PageBatch.h"
#include "importer/tests/support/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PageBatch, FullByPagesOrBytesAndStoredInOrder) {
  constexpr size_t budget = 1 << 20;
  TPageBatch batch(budget, 3);
  // Small pages: full at the page count.
  std::vector<std::string> texts;
  for (size_t i = 0; i < TPageBatch::MaxPages; ++i) {
    texts.push_back("text " + std::to_string(i));
    std::string text = texts.back();
    const bool full =
        batch.Add("T" + std::to_string(i), "2010-01-01T00:00:00Z", text, static_cast<int64_t>(i));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(full, i + 1 == TPageBatch::MaxPages);
  }
  size_t stored = 0;
  batch.Drain([&](const TPendingPage& Page) {
    EXPECT_EQ(Page.Id, static_cast<int64_t>(stored));
    EXPECT_EQ(Page.Title, "T" + std::to_string(stored));
    EXPECT_EQ(Inflate(Page.Compressed.Data(), static_cast<int>(Page.CompressedLength)),
              texts[stored]);
    ++stored;
  });
  EXPECT_EQ(stored, TPageBatch::MaxPages);
  EXPECT_EQ(batch.Count(), 0u);

  // Large pages: full once the texts reach a sixth of the budget (three batches are held,
  // each with its compressed texts).
  for (int i = 0; i < 2; ++i) {
    std::string text(150000, 'a');
    EXPECT_EQ(batch.Add("L", "", text, i), i == 1);
  }
  // An empty text is stored as zero bytes (with a buffer, so that it is not NULL).
  std::string empty;
  batch.Add("E", "", empty, 9);
  std::vector<uint32_t> lengths;
  const auto store = [&](const TPendingPage& Page) {
    lengths.push_back(Page.CompressedLength);
    EXPECT_NE(Page.Compressed.Data(), nullptr);
  };
  // A flush stores the batch flushed before it: nothing yet.
  batch.Flush(store);
  EXPECT_TRUE(lengths.empty());
  batch.Drain(store);
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_GT(lengths[0], 0u);
  EXPECT_EQ(lengths[2], 0u);
}

TEST(PageBatch, BuffersKeptBetweenBatchesStayWithinTheBudget) {
  // Each batch has one large page among small ones, at a different place each time: without
  // a bound every slot would end up keeping a large page's buffers.
  constexpr size_t budget = 4 << 20;
  TPageBatch batch(budget, 2);
  for (size_t round = 0; round < 24; ++round) {
    for (size_t i = 0; i < 64; ++i) {
      std::string text = i == round ? std::string(300000, 'x') : "small " + std::to_string(i);
      if (batch.Add("P", "", text, static_cast<int64_t>(i))) break;
    }
    batch.Drain([](const TPendingPage&) {});
    EXPECT_LE(batch.BufferBytes(), budget / 2) << "after batch " << round;
  }
}

TEST(PageBatch, MemoryLimitIsSharedWithTheEngine) {
  for (uint64_t limit :
       {uint64_t(1) << 20, uint64_t(16) << 20, uint64_t(256) << 20, uint64_t(8) << 30}) {
    SCOPED_TRACE(limit);
    EXPECT_LE(BatchBudget(limit) + EngineMemoryLimit(limit), limit);
    EXPECT_GE(EngineMemoryLimit(limit), limit / 4 * 3);
  }
  // Without a limit the engine has none either; the batches keep their largest budget.
  EXPECT_EQ(EngineMemoryLimit(0), 0u);
  EXPECT_EQ(BatchBudget(0), BatchBudget(uint64_t(8) << 30));
}

} // namespace
