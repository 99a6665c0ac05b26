// Text layout cost with the built-in font, no device: measuring a paragraph of about 1,000
// characters unwrapped (line splitting on "#" only) and word-wrapped at 300 pixels, as a HUD or
// dialog box does every frame.
#include "Font/Font_Text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string Paragraph()
{
    std::string text;
    while (text.size() < 1000)
        text += "The ball rolls past the checkpoint and stops by the goal. #Strokes left: 3 ";
    return text;
}

void BM_TextHeight(benchmark::State& state)
{
    const std::string text = Paragraph();
    const int32_t wrap = int32_t(state.range(0));
    Text_SetFont(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Text_Height(text.c_str(), -1, wrap));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    Text_Quit();
}
} // namespace

BENCHMARK(BM_TextHeight)->Arg(-1)->Arg(300);
