#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "markdown/nesting_limit.h"

namespace ovrin::markdown {
namespace {

struct Case {
  std::string html;
  std::string markdown;
};

std::string markdown_of(std::string_view html) {
  auto markdown = toMarkdown(html);
  EXPECT_TRUE(markdown.has_value()) << markdown.error().message();
  return markdown.value_or("(failed)");
}

void expect_markdown(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(markdown_of(c.html), c.markdown) << "for " << c.html;
}

// A paragraph showing text as it is.
std::string paragraph(std::string_view text) {
  std::string html = "<p>";
  for (char c : text) {
    if (c == '<') {
      html += "&lt;";
    } else if (c == '&') {
      html += "&amp;";
    } else {
      html += c;
    }
  }
  return html + "</p>";
}

// The text a reader sees in Markdown that holds only text: backslash
// escapes undone.
std::string unescaped(std::string_view markdown) {
  std::string text;
  for (std::size_t i = 0; i < markdown.size(); ++i) {
    if (markdown[i] == '\\' && i + 1 < markdown.size() && std::ispunct(static_cast<unsigned char>(markdown[i + 1]))) ++i;
    text += markdown[i];
  }
  return text;
}

TEST(Markdown, HeadingsAreAtxOnOneLine) {
  expect_markdown({
      {"<h1>Title</h1><h2>Sub <em>title</em></h2><h6>six</h6>", "# Title\n\n## Sub *title*\n\n###### six\n"},
      {"<h1>two<br>lines</h1>", "# two lines\n"},
      {"<h2><p>a</p><p>b</p></h2>", "## a b\n"},
      {"<h2><a href=\"/x\">Title</a></h2>", "## [Title](/x)\n"},
      {"<h2></h2><h3> </h3><p>x</p>", "x\n"},
      // A trailing # would close the heading.
      {"<h3>Issue #</h3><h3>#</h3><h3>C#</h3>", "### Issue \\#\n\n### \\#\n\n### C#\n"},
  });
}

TEST(Markdown, BlocksAreSeparatedByOneBlankLine) {
  expect_markdown({
      {"<p>one</p><p>two</p><div>three</div>loose<section><article><div>four</div></article></section>",
       "one\n\ntwo\n\nthree\n\nloose\n\nfour\n"},
      {"<div><div><p></p></div></div><p>only</p><div> </div>", "only\n"},
      {"", ""},
      {"<html><head><title>Nothing</title></head></html>", ""},
  });
}

TEST(Markdown, WhiteSpaceCollapsesAsABrowserRendersIt) {
  expect_markdown({
      {"<p>  lots   of\n\twhite    space  </p>", "lots of white space\n"},
      {"<p>a <span> b </span> c</p>", "a b c\n"},
      {"<p>a<span>b</span>c</p>", "abc\n"},
      {"<p>&nbsp;x&nbsp;</p>", "\u00a0x\u00a0\n"},
      {"<pre>  kept   as\n    it is</pre>", "```\n  kept   as\n    it is\n```\n"},
  });
}

TEST(Markdown, PreformattedTextIsAFencedCodeBlock) {
  expect_markdown({
      {"<pre><code class=\"language-js\">let a = 1;\n  f();\n</code></pre>", "```js\nlet a = 1;\n  f();\n```\n"},
      {"<pre class=\"lang-py\">x = 1</pre>", "```py\nx = 1\n```\n"},
      {"<pre><code class=\"hljs lang-c extra\">x</code></pre>", "```c\nx\n```\n"},
      // Content with a fence in it gets a longer fence.
      {"<pre>a\n```\nb ````` c</pre>", "``````\na\n```\nb ````` c\n``````\n"},
      {"<pre><b>bold</b> and <a href=x>link</a><br>next</pre>", "```\nbold and link\nnext\n```\n"},
      // The parser drops the newline right after <pre>.
      {"<pre>\nfirst</pre>", "```\nfirst\n```\n"},
      {"<pre></pre><p>x</p>", "x\n"},
      {"<ul><li><pre>code</pre></li></ul>", "- ```\n  code\n  ```\n"},
      {"<blockquote><pre>a\n\nb</pre></blockquote>", "> ```\n> a\n>\n> b\n> ```\n"},
  });
}

TEST(Markdown, ListsNestAndNumber) {
  expect_markdown({
      {"<ul><li>a</li><li>b<ul><li>nested</li></ul></li><li>c</li></ul>", "- a\n- b\n  - nested\n- c\n"},
      {"<ol start=\"7\"><li>seven</li><li>eight</li></ol>", "7. seven\n8. eight\n"},
      {"<ol><li>a</li><li>b<ol><li>c</li></ol></li></ol>", "1. a\n2. b\n   1. c\n"},
      // Only a list numbered from 1 may interrupt a paragraph.
      {"<ul><li>text<ol start=\"2\"><li>two</li></ol></li></ul>", "- text\n\n  2. two\n"},
      {"<ul><li><p>para one</p><p>para two</p></li><li></li></ul>", "- para one\n\n  para two\n-\n"},
      {"<ul><li><ul><li>first thing</li></ul></li></ul>", "- - first thing\n"},
      {"<ol start=\"-4\"><li>x</li></ol><ol start=\"junk\"><li>y</li></ol>", "0. x\n\n1. y\n"},
      {"<ol start=\"99999999999\"><li>x</li></ol>", "999999999. x\n"},
      {"<li>stray item</li>", "- stray item\n"},
      {"<menu><li>m</li></menu>", "- m\n"},
  });
}

TEST(Markdown, BlockQuotesPrefixEveryLine) {
  expect_markdown({
      {"<blockquote><p>quoted</p><blockquote><p>nested</p></blockquote><p>back</p></blockquote>",
       "> quoted\n>\n> > nested\n>\n> back\n"},
      {"<blockquote>a<br>b</blockquote>", "> a\\\n> b\n"},
      {"<blockquote><ul><li>in list</li></ul></blockquote>", "> - in list\n"},
      {"<ul><li>item<blockquote>quote in item</blockquote></li></ul>", "- item\n\n  > quote in item\n"},
      {"<blockquote></blockquote><p>x</p>", "x\n"},
  });
}

TEST(Markdown, RulesAndLineBreaks) {
  expect_markdown({
      {"<p>a</p><hr><p>b</p>", "a\n\n* * *\n\nb\n"},
      {"<p>one<br>two<br><br>three</p>", "one\\\ntwo\\\n\\\nthree\n"},
      {"<p>a <br> b</p>", "a\\\nb\n"},
      // A browser shows no line for breaks at the edges of a block.
      {"<p><br>leading and trailing<br></p>", "leading and trailing\n"},
  });
}

TEST(Markdown, SimpleTablesArePipeTables) {
  expect_markdown({
      {"<table><thead><tr><th>Name</th><th>Value</th></tr></thead>"
       "<tbody><tr><td>a|b</td><td><b>1</b></td></tr><tr><td>short</td></tr></tbody></table>",
       "| Name | Value |\n| --- | --- |\n| a\\|b | **1** |\n| short |  |\n"},
      {"<table><tr><td>first row</td><td>heads</td></tr><tr><td>x<br>y</td><td><code>a|b</code></td></tr></table>",
       "| first row | heads |\n| --- | --- |\n| x y | `a\\|b` |\n"},
      {"<table><caption>Prices</caption><tr><td>x</td><td><p>in p</p><div>and div</div></td></tr></table>",
       "Prices\n\n| x | in p and div |\n| --- | --- |\n"},
      {"<ul><li><table><tr><td>a</td></tr></table></li></ul>", "- | a |\n  | --- |\n"},
      {"<table><tr><td></td></tr></table><p>x</p>", "x\n"},
  });
}

TEST(Markdown, OtherTablesBecomeParagraphs) {
  expect_markdown({
      {"<table><tr><td colspan=\"2\">wide</td></tr><tr><td>a</td><td>b</td></tr></table>", "wide\n\na\n\nb\n"},
      {"<table><tr><td rowspan=\"3\">tall</td></tr></table>", "tall\n"},
      {"<table><tr><td><ul><li>list</li></ul></td><td>b</td></tr></table>", "- list\n\nb\n"},
      {"<table><tr><td><table><tr><td>inner</td></tr></table></td><td>outer</td></tr></table>",
       "| inner |\n| --- |\n\nouter\n"},
  });
}

TEST(Markdown, Emphasis) {
  expect_markdown({
      {"<p>x <em>em</em> <i>i</i> <strong>strong</strong> <b>b</b> <em><strong>both</strong></em></p>",
       "x *em* *i* **strong** **b** ***both***\n"},
      {"<p>in<em>word</em>s</p>", "in*word*s\n"},
      {"<p><em><em>nested</em></em></p>", "*nested*\n"},
      {"<p><b>a</b><b>b</b></p>", "**ab**\n"},
      // White space at the edges moves outside; empty emphasis goes.
      {"<p>a<b> padded </b>b <b></b>c<em> </em>d</p>", "a **padded** b c d\n"},
      {"<p><b>bold across<p>paragraphs</p></b></p>", "**bold across**\n\n**paragraphs**\n"},
      {"<p><b>across<br>a break</b></p>", "**across\\\na break**\n"},
      // CommonMark would not read these delimiters as emphasis, so the text
      // goes without it rather than with stray asterisks.
      {"<p><b>Note:</b>text <b>$</b>19 x<em>#y</em></p>", "Note:text $19 x#y\n"},
  });
}

TEST(Markdown, InlineCode) {
  expect_markdown({
      {"<p><code>a*b_c</code> <code>a`b</code> <code>`tick</code></p>", "`a*b_c` ``a`b`` `` `tick ``\n"},
      {"<p><kbd>Ctrl</kbd>+<kbd>C</kbd> <samp>out</samp> <tt>tt</tt></p>", "`Ctrl`+`C` `out` `tt`\n"},
      {"<p>a<code> padded </code>b</p>", "a `padded` b\n"},
      {"<p><code><b>no</b> <a href=x>markup</a></code></p>", "`no markup`\n"},
      {"<p><code>a</code><code>b</code></p>", "`ab`\n"},
      {"<p><code></code>x</p>", "x\n"},
  });
}

TEST(Markdown, LinksAndImages) {
  expect_markdown({
      {"<a href=\"https://example.com/\" title=\"Example\">site</a>", "[site](https://example.com/ \"Example\")\n"},
      {"<a href=\"/a b\">space</a> <a href=\"/p(1)\">paren</a> <a href=\"/a&lt;b\">angle</a>",
       "[space](</a b>) [paren](</p(1)>) [angle](</a\\<b>)\n"},
      {"<a href=\"x\"></a> <a href=\"\">empty</a> <a>no href</a>", "[](x) [empty]() no href\n"},
      {"<a href=\"/x\" title='say \"hi\"'>q</a> <a href=\"/a\\b\">bs</a>", "[q](/x \"say \\\"hi\\\"\") [bs](/a\\\\b)\n"},
      {"<a href=\"/x\"><div>card</div><div>link</div></a>", "[card](/x)\n\n[link](/x)\n"},
      // HTML closes a link where another starts; the first is left empty.
      {"<a href=\"/x\"><a href=\"/y\">inner</a></a>", "[](/x)[inner](/y)\n"},
      {"<img src=\"/i.png\" alt=\"An *image*\" title=\"T\"> <img alt=\"alt only\"> <img src=\"/s.png\"> <img>",
       "![An \\*image\\*](/i.png \"T\") ![alt only]() ![](/s.png)\n"},
      {"<a href=\"/x\"><img src=\"/i.png\" alt=\"pic\"></a>", "[![pic](/i.png)](/x)\n"},
      {"<p>Hello!<a href=\"/x\">link</a></p>", "Hello\\![link](/x)\n"},
  });
}

TEST(Markdown, InvisibleContentIsLeftOut) {
  expect_markdown({
      {"<head><title>T</title><style>p{}</style><script>var a</script></head>"
       "<body><script>var x=1</script><noscript>ns</noscript><template><p>t</p></template><p>shown</p></body>",
       "shown\n"},
      {"<p>a<span hidden>h</span><span style=\"display:none\">n</span><span style=\"color: red; VISIBILITY: Hidden\">v</span>"
       "<span style=\"color:red\">b</span></p>",
       "ab\n"},
      {"<svg><text>svg</text></svg><iframe src=x>frame</iframe><video>video</video><canvas>c</canvas><p>after</p>",
       "after\n"},
      {"<dialog>closed</dialog><dialog open>open</dialog>", "open\n"},
  });
}

TEST(Markdown, FormControlsShowButtonsOnly) {
  expect_markdown({
      {"<form><label>Name <input name=n value=typed></label><input type=hidden value=secret>"
       "<select><option>opt</option></select><textarea>txt</textarea><button>Send</button>"
       "<input type=submit value=\"Go\"><input type=button></form>",
       "Name Send Go\n"},
  });
}

struct EscapeCase {
  std::string text;      // as the page shows it
  std::string markdown;  // for a paragraph of it
};

const std::vector<EscapeCase> kEscapes = {
    {"*stars* and **strong**", "\\*stars\\* and \\*\\*strong\\*\\*"},
    {"_under_ and snake_case_name", "\\_under\\_ and snake_case_name"},
    {"[x](y) and ![i](j)", "\\[x\\](y) and !\\[i\\](j)"},
    {"`tick` and \\ backslash", "\\`tick\\` and \\\\ backslash"},
    {"<div> and <!-- --> and </p>", "\\<div> and \\<!-- --> and \\</p>"},
    {"&amp; &copy; &#65; &#x41;", "\\&amp; \\&copy; \\&#65; \\&#x41;"},
    {"# heading", "\\# heading"},
    {"###### six", "\\###### six"},
    {"> quote", "\\> quote"},
    {"- item", "\\- item"},
    {"+ item", "\\+ item"},
    {"* item", "\\* item"},
    {"1. one", "1\\. one"},
    {"2) two", "2\\) two"},
    {"---", "\\---"},
    {"===", "\\==="},
    {"~~~", "\\~~~"},
};

TEST(MarkdownEscaping, TextReadsBackAsItWas) {
  for (const auto& c : kEscapes) {
    std::string markdown = markdown_of(paragraph(c.text));
    EXPECT_EQ(markdown, c.markdown + "\n") << "for " << c.text;
    EXPECT_EQ(unescaped(markdown), c.text + "\n") << "for " << c.text;
  }
}

TEST(MarkdownEscaping, MarkersCountOnlyAtALineStart) {
  expect_markdown({
      {"<p>a<br># b<br>- c<br>1. d</p>", "a\\\n\\# b\\\n\\- c\\\n1\\. d\n"},
      {"<ul><li>- dash item</li></ul>", "- \\- dash item\n"},
      {"<blockquote>&gt; nested look</blockquote>", "> \\> nested look\n"},
      // In a heading or table cell the marker is decided already.
      {"<h2>- not a list</h2>", "## - not a list\n"},
      {"<table><tr><td># cell</td></tr></table>", "| # cell |\n| --- |\n"},
  });
}

TEST(MarkdownEscaping, OrdinaryTextIsNotLittered) {
  for (std::string_view text : {
           "5 * 3 = 15, a - b, a.b.c, 3 < 4, AT&T, x > y",
           "#hashtag and order #12",
           "1.5 ratio and the year 2024. A year",
           "-dash and +plus and =equals",
           "under_scores_here and a_b_c",
           "price: $5 (approx.) 100%",
           "caf\u00e9 \U0001F600",
       }) {
    EXPECT_EQ(markdown_of(paragraph(text)), std::string(text) + "\n");
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(MarkdownHostile, DeepNestingIsFlattenedNotRecursed) {
  EXPECT_EQ(markdown_of(repeated("<div>", 100000) + "deep" + repeated("</div>", 100000)), "deep\n");
  EXPECT_EQ(markdown_of(repeated("<span><b>", 50000) + "deep"), "**deep**\n");
  // Quotes and lists stop adding prefixes long before that.
  EXPECT_EQ(markdown_of(repeated("<blockquote>", 100000) + "deep"), repeated("> ", 16) + "deep\n");
  std::string lists = markdown_of(repeated("<ul><li>", 100000) + "deep");
  EXPECT_TRUE(lists.starts_with(repeated("- ", 16))) << lists.substr(0, 200);
  EXPECT_TRUE(lists.ends_with("deep\n")) << lists.substr(0, 200);
  EXPECT_LT(lists.size(), 200u);
}

TEST(MarkdownHostile, BrokenMarkupConvertsAsABrowserReadsIt) {
  expect_markdown({
      {"<p>unclosed <b>bold <i>both", "unclosed **bold *both***\n"},
      {"<b>mis<i>nested</b> tags</i>", "**mis*nested*** *tags*\n"},
      {"</p></div></body>stray ends", "stray ends\n"},
      {"<table><tr><td>cell<p>para", "| cell para |\n| --- |\n"},
      {"<a href='/x'>unterminated", "[unterminated](/x)\n"},
      {"text<!-- unterminated comment", "text\n"},
      {"text<div class=\"unterminated tag", "text\n"},
      {"<<<>>> &unknown; &amp", "<<<>>> \\&unknown; &\n"},
  });
}

TEST(MarkdownHostile, InvalidUtf8BecomesReplacementCharacters) {
  // Gumbo itself writes references past U+10FFFF as broken bytes.
  std::string markdown = markdown_of(
      "<p>a\xff b\xc3 c\xed\xa0\x80 d\xf4\x90\x80\x80 &#5555555555555555; e</p><img alt=\"\xfe\">");
  EXPECT_NE(markdown.find("\ufffd"), std::string::npos) << markdown;
  for (std::string_view rest = markdown; !rest.empty();) {
    Utf8Char c = decode_utf8(rest);
    ASSERT_TRUE(c.valid) << markdown;
    rest.remove_prefix(c.size);
  }
}

TEST(MarkdownHostile, HugeAttributesAndTextPassThrough) {
  std::string target = "/" + std::string(4 << 20, 'a');
  std::string markdown = markdown_of("<a href=\"" + target + "\" title=\"" + std::string(1 << 20, 't') + "\">x</a>");
  EXPECT_TRUE(markdown.starts_with("[x](" + target + " \"")) << markdown.substr(0, 100);
  std::string text(4 << 20, 'w');
  EXPECT_EQ(markdown_of("<p>" + text + "</p>"), text + "\n");
}

// Formatting elements that HTML reopens in every later block make Gumbo's
// tree grow with the square of the page; the parse gives up within its
// budget instead of taking the machine's memory.
TEST(MarkdownHostile, QuadraticTreesFailWithinTheParseBudget) {
  std::string html = "<div>";
  for (int i = 0; i < 3000; ++i) html += "<b id=" + std::to_string(i) + ">";
  html += "</div>" + repeated("<div>x</div>", 30000);
  auto markdown = toMarkdown(html);
  ASSERT_FALSE(markdown.has_value());
  EXPECT_TRUE(markdown.error().message().starts_with("parsing the page")) << markdown.error().message();
}

struct NestingCase {
  std::string html;
  std::size_t max_depth;
  std::optional<std::string> kept;
};

TEST(NestingLimit, RemovesOnlyStartTagsPastTheLimit) {
  using ::ovrin::markdown::limit_nesting;
  const NestingCase cases[] = {
      {"<div><div><div>x</div></div></div>", 2, "<div><div>x</div></div></div>"},
      {"<DIV><Div class=a>x</div></DIV>", 1, "<DIV>x</div></DIV>"},
      {"<my-el><my-el>x</my-el></my-el><b>y</b>", 1, "<my-el>x</my-el></my-el><b>y</b>"},
      {"<div><span>a</span><span>b</span></div>", 2, std::nullopt},
      // End tags left out by the author do not read as nesting.
      {"<ul><li>a<li>b<li>c</ul><p>a<p>b<p>c", 2, std::nullopt},
      {"<table><tr><td>a<td>b<tr><td>c</table>", 3, std::nullopt},
      {"<br><img src=x><input><hr><meta>", 0, std::nullopt},
      // Tags inside text, comments and attribute values are no tags.
      {"<script>'<div><div>'</script><style><div></style><title><div></title>", 1, std::nullopt},
      {"<!-- <div><div> --><!--> <div><div><!---> <div><div>", 2, "<!-- <div><div> --><!--> <div><div><!---> "},
      {"<div title='<div><div>' data-x=\"a>b<div\">x</div>", 1, std::nullopt},
      {"<div title='<div>'><span>x</span></div>", 1, "<div title='<div>'>x</span></div>"},
      // An unfinished tag at the end is dropped by the parser anyway.
      {"<div><div", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(limit_nesting(c.html, c.max_depth), c.kept) << "for " << c.html;
}

}  // namespace
}  // namespace ovrin::markdown
