// The per-result work of dictation (the result line's text with kept utterances in front) and the
// recognizer choice over a realistic supported-locale set (about 60 locales).
#include "voice/language.h"
#include "voice/session.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReportedTextPartial(benchmark::State& state) {
  voice::Kept kept{std::string(static_cast<std::size_t>(state.range(0)), 'k'), 30.0};
  speech::Result r{std::string(200, 'p'), {{31, 0.5}, {31.5, 0.5}}, false, false};
  for (auto _ : state) benchmark::DoNotOptimize(voice::reportedText(kept, r));
}
BENCHMARK(BM_ReportedTextPartial)->Arg(0)->Arg(1000)->Arg(20000);

void BM_ReportedTextMarked(benchmark::State& state) {
  for (auto _ : state) {
    voice::Kept kept;
    for (int i = 0; i < 20; ++i) {
      speech::Result r{"utterance " + std::to_string(i), {{i * 2.0, 1.0}, {i * 2.0 + 1, 1.0}}, true, false};
      benchmark::DoNotOptimize(voice::reportedText(kept, r));
    }
  }
}
BENCHMARK(BM_ReportedTextMarked);

std::vector<speech::Locale> manyLocales() {
  std::vector<speech::Locale> out;
  for (const char* l :
       {"ar_SA", "ca_ES", "cs_CZ", "da_DK", "de_AT", "de_CH", "de_DE", "el_GR",  "en_AE",  "en_AU", "en_CA", "en_GB",
        "en_ID", "en_IE", "en_IN", "en_NZ", "en_PH", "en_SA", "en_SG", "en_US",  "en_ZA",  "es_CL", "es_CO", "es_ES",
        "es_MX", "es_US", "fi_FI", "fr_BE", "fr_CA", "fr_CH", "fr_FR", "he_IL",  "hi_IN",  "hr_HR", "hu_HU", "id_ID",
        "it_CH", "it_IT", "ja_JP", "ko_KR", "ms_MY", "nb_NO", "nl_BE", "nl_NL",  "pl_PL",  "pt_BR", "pt_PT", "ro_RO",
        "ru_RU", "sk_SK", "sv_SE", "th_TH", "tr_TR", "uk_UA", "vi_VN", "wuu_CN", "yue_CN", "zh_CN", "zh_HK", "zh_TW"})
    out.push_back({l});
  return out;
}

void BM_ChooseLocale(benchmark::State& state) {
  const auto supported = manyLocales();
  const char* requests[] = {"en-US", "en", "pt", "xx-YY"};
  const char* request = requests[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(voice::chooseLocale(request, supported, {"en_GB"}));
  state.SetLabel(request);
}
BENCHMARK(BM_ChooseLocale)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
