// Benchmark of the page codec's inner loops: AES-256-CBC encryption and decryption of
// 4096-byte pages in MB per second, SHA-256 throughput, and the time of one key derivation
// (PBKDF2-HMAC-SHA256, 1024 iterations, 60 bytes). Prints one line per figure; each rate
// also as a share of copying the same bytes with memcpy in the same run.

#include "database/KySQLite3Codec.h"

#include "bench/BenchReference.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

constexpr int PageSize = 4096;
constexpr int Pages = 8192; // 32 MB per pass

void BenchPages() {
  TPageCodecRec ctx{};
  PageCodecDeriveKey("bench", 5, ctx.KeyMaterial);
  AesEncryptKey256(ctx.KeyMaterial, ctx.MainSchedule);
  AesDecryptKey256(ctx.KeyMaterial, ctx.DecryptionSchedule);
  ctx.MainEncryptionOn = ctx.DecryptionOn = 1;
  CodecSizeChange(&ctx, PageSize, 0);
  std::vector<uint8_t> page(PageSize);
  for (int i = 0; i < PageSize; ++i)
    page[i] = static_cast<uint8_t>(i * 31);
  const double megabytes = double(PageSize) * Pages / 1e6;
  const double copy = bench::CopyRate(PageSize);

  Clock::time_point start = Clock::now();
  uint32_t check = 0;
  for (uint32_t n = 1; n <= Pages; ++n)
    check += static_cast<uint8_t*>(CodecPage(&ctx, page.data(), n, 6))[n % PageSize];
  double rate = megabytes / Seconds(start);
  std::printf("page encryption (AES-256-CBC, 4096-byte pages): %.1f MB/s, %.4f of a copy\n", rate,
              rate / copy);

  start = Clock::now();
  for (uint32_t n = 1; n <= Pages; ++n)
    check += static_cast<uint8_t*>(CodecPage(&ctx, page.data(), n, 3))[n % PageSize];
  rate = megabytes / Seconds(start);
  std::printf("page decryption (in place): %.1f MB/s, %.4f of a copy\n", rate, rate / copy);
  std::free(ctx.PageBuffer);
  if (check == 1) std::printf("\n");
}

void BenchSha256() {
  std::vector<uint8_t> data(32 << 20, 0x5A);
  uint8_t digest[32];
  const Clock::time_point start = Clock::now();
  Sha256(digest, data.data(), static_cast<uint32_t>(data.size()));
  const double rate = data.size() / 1e6 / Seconds(start);
  std::printf("SHA-256: %.1f MB/s, %.4f of a copy\n", rate, rate / bench::CopyRate(data.size()));
}

void BenchKeyDerivation() {
  uint8_t material[PAGE_CODEC_KEY_SIZE];
  constexpr int Rounds = 50;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < Rounds; ++i)
    PageCodecDeriveKey("a password", 10, material);
  std::printf("key derivation (PBKDF2, 1024 iterations, 60 bytes): %.3f ms\n",
              Seconds(start) * 1000 / Rounds);
}

} // namespace

int main() {
  BenchPages();
  BenchSha256();
  BenchKeyDerivation();
  return 0;
}
