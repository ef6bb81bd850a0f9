// The cost of one drive report against the fake platform: building,
// aligning, formatting and encoding its lines.  Run by hand:
//   build/linux/mavo_report_bench
#include <benchmark/benchmark.h>

#include "mavo.h"
#include "platform_fake.h"
#include "runtime.h"
#include "ykkonsole.h"

namespace {

// Takes the bytes and forgets them.
class SinkPlatform : public FakePlatform {
 public:
  std::uint32_t WriteStdOut(const char*, std::uint32_t Size,
                            std::uint32_t* Written) override {
    *Written = Size;
    return 0;
  }
};

void BM_ShowDriveReport(benchmark::State& State) {
  SinkPlatform P;
  P.Output = TFakeOutput::File;
  P.AddDrive(u"D:", 1000202273280, 463202273280, u"System");
  StartPlatform(P);
  DriveName = u"D:";
  DriveTotal = 1000202273280;
  DriveFree = 463202273280;
  for (auto _ : State) ShowDriveReport();
  StdOutClose();
}
BENCHMARK(BM_ShowDriveReport);

void BM_BuildAndAlignReportLines(benchmark::State& State) {
  FakePlatform P;
  StartPlatform(P);
  for (auto _ : State) {
    std::array<std::u16string, 3> Lines =
        BuildReportLines(1000202273280, 463202273280);
    AlignReportLines(Lines);
    benchmark::DoNotOptimize(Lines);
  }
}
BENCHMARK(BM_BuildAndAlignReportLines);

}  // namespace

BENCHMARK_MAIN();
