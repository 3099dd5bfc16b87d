// Serving the script bundle should cost little more than decoding it: the
// ratio of the two is printed at the end (aim: at most 1.15).

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <string>

#include "config.h"
#include "page_server.h"

namespace {

using namespace morlesk;

// The first embedded entry whose key starts with "/assets/" and ends with ".js"; it is looked up
// once in a static initialiser, and the program aborts if there is none, since every benchmark and
// the check in main need it.
const AssetEntry& bundle() {
  static const AssetEntry* found = [] {
    for (const auto& e : embedded_assets().entries) {
      if (e.key.starts_with("/assets/") && e.key.ends_with(".js")) return &e;
    }
    std::fprintf(stderr, "no script bundle in the embedded set\n");
    std::abort();
  }();
  return *found;
}

const PageServer& server() {
  // Built once on first use from the embedded assets, the stored policy and the origin, so the
  // timed loops measure serving alone.
  static const PageServer s(embedded_assets(), std::string(stored_policy()), std::string(config::kOrigin));
  return s;
}

// The baseline: the decoder alone, through the same 4 KiB buffers, into a reserved string.
std::string bare_decode(const AssetEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(entry.size);
  std::uint8_t buffer[4096];
  std::size_t consumed = 0;
  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;
  BrotliDecoderResult result;
  do {
    // A new slice of at most 4096 stored bytes is handed over only when the decoder has taken all
    // of the last one; a 10000-byte stream goes in as 4096, 4096 and 1808.
    if (avail_in == 0 && consumed < entry.brotli.size()) {
      next_in = entry.brotli.data() + consumed;
      avail_in = std::min<std::size_t>(4096, entry.brotli.size() - consumed);
      consumed += avail_in;
    }
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Whatever the decoder wrote this round is appended; the loop goes on while it asks for more
    // input or more output room.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // The decoder state is freed before a failed decode aborts.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) std::abort();
  return out;
}

void BM_DecodeBundle(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_decode(bundle()));
  // The decoded size counts per iteration in both bundle benchmarks, so their throughputs compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle().size));
}

void BM_ServeBundle(benchmark::State& state) {
  const std::string url = std::string(config::kOrigin) + std::string(bundle().key);
  for (auto _ : state) benchmark::DoNotOptimize(server().serve(url));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle().size));
}

void BM_ServeStartPage(benchmark::State& state) {
  const std::string url = std::string(config::kOrigin) + "/";
  for (auto _ : state) benchmark::DoNotOptimize(server().serve(url));
}

// Seven repetitions with aggregates only, so the reporter receives the median rows it keeps.
BENCHMARK(BM_DecodeBundle)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServeBundle)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServeStartPage)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Only median rows are stored, keyed by function name; the adjusted time is in the
      // benchmark's unit, microseconds here.
      if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Throws if the benchmark did not run, for instance when a filter on the command line excluded
  // it.
  double median(const std::string& name) const { return medians_.at(name); }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // What is measured must be right first.
  auto served = server().serve(std::string(config::kOrigin) + std::string(bundle().key));
  // The served bundle must carry status 200, the right content type and exactly the bytes the bare
  // decoder gives, or nothing is timed.
  if (served.status != 200 || served.body != bare_decode(bundle()) || served.content_type != "text/javascript") {
    std::fprintf(stderr, "the served bundle differs from its decoded bytes\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double decode = reporter.median("BM_DecodeBundle");
  const double serve = reporter.median("BM_ServeBundle");
  const double start = reporter.median("BM_ServeStartPage");
  std::printf("\nscript bundle %s: %zu bytes (%zu stored)\n", std::string(bundle().key).c_str(), bundle().size,
              bundle().brotli.size());
  // For example 115 us served against 100 us decoded prints 1.150, just at the target.
  std::printf("serve / bare decode of the bundle: %.3f (%.1f us / %.1f us; target at most 1.15)\n", serve / decode,
              serve, decode);
  std::printf("start page with its policy: %.2f us (target well under 1000 us)\n", start);
  return 0;
}
