// Converting a generated page of about 1 MB to Markdown, its links resolved
// against a base URL: time per page and bytes per second, for the whole
// conversion and for Gumbo's parse alone, which takes most of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "markdown/html_document.h"
#include "markdown/markdown.h"

namespace {

// Articles as a news or documentation site serves them: navigation, headings,
// paragraphs with emphasis, code and links, lists, tables, code blocks,
// quotes, images, and scripts and styles that the conversion leaves out.
std::string page(std::size_t bytes) {
  std::string html = R"(<!doctype html><html><head><title>Docs</title><style>body { margin: 0 }</style>
<script>window.dataLayer = window.dataLayer || []; if (a < b && c) { run(); }</script></head><body>)";
  for (int i = 0; html.size() < bytes; ++i) {
    html += fmt::format(R"(<nav class="top"><ul><li><a href="/">Home</a></li><li><a href="/docs/{0}">Docs</a></li>
<li><a href="/blog?page={0}&amp;sort=new" title="Blog &amp; news">Blog</a></li></ul></nav>
<article id="a{0}"><h2>Section {0}: getting started</h2>
<p>Lorem <b>ipsum</b> dolor sit amet, <em>consectetur</em> adipiscing elit, sed do <code>eiusmod()</code> tempor
incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud <a href="https://example.com/x?y={0}">exercitation</a>
ullamco laboris nisi ut aliquip ex ea commodo consequat: 2 * 3 = 6, snake_case_names and [brackets] stay as text.</p>
<ul><li>First point with <strong>weight</strong></li><li>Second point<ul><li>nested detail</li></ul></li></ul>
<table><thead><tr><th>Name</th><th>Value</th></tr></thead><tbody><tr><td>alpha</td><td>1</td></tr><tr><td>beta | gamma</td><td>2</td></tr></tbody></table>
<pre><code class="language-cpp">int main() {{
  return {0};
}}
</code></pre>
<blockquote><p>Quoted remark number {0}, with a <a href="/ref/{0}">reference</a>.</p></blockquote>
<div class="card"><div class="media"><img src="/img/{0}.png" alt="Figure {0}"></div><div class="body"><span>Caption</span> text</div></div>
<script>track({0});</script></article>
)",
                        i);
  }
  return html + "</body></html>";
}

const std::string& sample() {
  static const std::string kHTML = page(1 << 20);
  return kHTML;
}

void toMarkdown(benchmark::State& state) {
  for (auto _ : state) {
    auto markdown = ovrin::markdown::toMarkdown(sample(), "https://example.com/docs/page.html");
    if (!markdown) return state.SkipWithError(markdown.error().Message().c_str());
    benchmark::DoNotOptimize(markdown);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}

void gumboParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto document = ovrin::markdown::HTMLDocument::Parse(sample());
    if (!document) return state.SkipWithError(document.error().Message().c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}

BENCHMARK(toMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(gumboParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
