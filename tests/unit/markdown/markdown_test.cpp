#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "markdown/link_target.h"
#include "markdown/nesting_limit.h"

namespace ovrin::markdown {
namespace {

struct Case {
  std::string html;
  std::string markdown;
};

// With no base URL, link and image targets stay as the page wrote them.
std::string markdownOf(std::string_view html, std::string_view baseURL = "") {
  auto markdown = toMarkdown(html, baseURL);
  EXPECT_TRUE(markdown.has_value()) << markdown.error().Message();
  return markdown.value_or("(failed)");
}

void expectMarkdown(const std::vector<Case>& cases, std::string_view baseURL = "") {
  for (const auto& c : cases) EXPECT_EQ(markdownOf(c.html, baseURL), c.markdown) << "for " << c.html;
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
  expectMarkdown({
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
  expectMarkdown({
      {"<p>one</p><p>two</p><div>three</div>loose<section><article><div>four</div></article></section>",
       "one\n\ntwo\n\nthree\n\nloose\n\nfour\n"},
      {"<div><div><p></p></div></div><p>only</p><div> </div>", "only\n"},
      {"", ""},
      {"<html><head><title>Nothing</title></head></html>", ""},
  });
}

TEST(Markdown, WhiteSpaceCollapsesAsABrowserRendersIt) {
  expectMarkdown({
      {"<p>  lots   of\n\twhite    space  </p>", "lots of white space\n"},
      {"<p>a <span> b </span> c</p>", "a b c\n"},
      {"<p>a<span>b</span>c</p>", "abc\n"},
      {"<p>&nbsp;x&nbsp;</p>", "\u00a0x\u00a0\n"},
      {"<pre>  kept   as\n    it is</pre>", "```\n  kept   as\n    it is\n```\n"},
  });
}

TEST(Markdown, PreformattedTextIsAFencedCodeBlock) {
  expectMarkdown({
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
  expectMarkdown({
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
  expectMarkdown({
      {"<blockquote><p>quoted</p><blockquote><p>nested</p></blockquote><p>back</p></blockquote>",
       "> quoted\n>\n> > nested\n>\n> back\n"},
      {"<blockquote>a<br>b</blockquote>", "> a\\\n> b\n"},
      {"<blockquote><ul><li>in list</li></ul></blockquote>", "> - in list\n"},
      {"<ul><li>item<blockquote>quote in item</blockquote></li></ul>", "- item\n\n  > quote in item\n"},
      {"<blockquote></blockquote><p>x</p>", "x\n"},
  });
}

TEST(Markdown, RulesAndLineBreaks) {
  expectMarkdown({
      {"<p>a</p><hr><p>b</p>", "a\n\n* * *\n\nb\n"},
      {"<p>one<br>two<br><br>three</p>", "one\\\ntwo\\\n\\\nthree\n"},
      {"<p>a <br> b</p>", "a\\\nb\n"},
      // A browser shows no line for breaks at the edges of a block.
      {"<p><br>leading and trailing<br></p>", "leading and trailing\n"},
  });
}

TEST(Markdown, DataTablesArePipeTables) {
  expectMarkdown({
      {"<table><thead><tr><th>Name</th><th>Value</th></tr></thead>"
       "<tbody><tr><td>a|b</td><td><b>1</b></td></tr><tr><td>short</td></tr></tbody></table>",
       "| Name | Value |\n| --- | --- |\n| a\\|b | **1** |\n| short |  |\n"},
      // th cells make a data table, in the first row or down the first column.
      {"<table><tr><th>first row</th><th>heads</th></tr><tr><td>x<br>y</td><td><code>a|b</code></td></tr></table>",
       "| first row | heads |\n| --- | --- |\n| x y | `a\\|b` |\n"},
      {"<table><tr><th>Name</th><td>Ada</td></tr><tr><th>Born</th><td>1815</td></tr></table>",
       "| Name | Ada |\n| --- | --- |\n| Born | 1815 |\n"},
      {"<table><caption>Prices</caption><thead><tr><td>x</td><td><p>in p</p><div>and div</div></td></tr></thead></table>",
       "Prices\n\n| x | in p and div |\n| --- | --- |\n"},
      {"<ul><li><table><tr><th>a</th></tr></table></li></ul>", "- | a |\n  | --- |\n"},
      {"<table><tr><th></th></tr></table><p>x</p>", "x\n"},
  });
}

// Tables without a header lay out pairs and lists; a row's cells belong
// together, so a row that fits a line is one.
TEST(Markdown, LayoutTablesKeepEachRowOnOneLine) {
  expectMarkdown({
      {"<table border=0><tr><td colspan=2>Forms the engine accepts.</td></tr><tr><td></td></tr>"
       "<tr><td colspan=2><b>Single characters:</b></td></tr>"
       "<tr><td><code>.</code></td><td>any character</td></tr>"
       "<tr><td><code>[xyz]</code></td><td>character class</td></tr></table>",
       "Forms the engine accepts.\n\n**Single characters:**\n\n`.` \u2014 any character\n\n"
       "`[xyz]` \u2014 character class\n"},
      // Empty and hidden cells add no separator.
      {"<table><tr><td>a</td><td> </td><td hidden>h</td><td>c</td><td></td></tr></table>", "a \u2014 c\n"},
      // A row reads as a paragraph line: what would open a block is escaped.
      {"<table><tr><td>1. first</td><td>one</td></tr><tr><td># not a heading</td></tr></table>",
       "1\\. first \u2014 one\n\n\\# not a heading\n"},
      {"<table role=presentation><tr><th>label</th><td>value</td></tr></table>", "label \u2014 value\n"},
      {"<ul><li><table><tr><td>key</td><td>value</td></tr></table></li></ul>", "- key \u2014 value\n"},
      {"<blockquote><table><tr><td>k1</td><td>v1</td></tr><tr><td>k2</td><td>v2</td></tr></table></blockquote>",
       "> k1 \u2014 v1\n>\n> k2 \u2014 v2\n"},
      {"<table><tr><td><a href=\"/x\">x</a></td><td><em>meaning</em></td></tr></table>", "[x](/x) \u2014 *meaning*\n"},
      {"<h2><table><tr><td>in</td><td>heading</td></tr></table></h2>", "## in heading\n"},
      // Cells run together within a row that fits a line.
      {"<table><tr><td>cell<p>para</td><td><div><p>one block</p></div></td></tr></table>",
       "cell para \u2014 one block\n"},
  });
}

TEST(Markdown, RowsThatDoNotFitALineAreParagraphs) {
  expectMarkdown({
      // Block content, a line break or a second paragraph in a cell.
      {"<table><tr><td><ul><li>list</li></ul></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
       "- list\n\nb\n\nc \u2014 d\n"},
      {"<table><tr><td>a<br>b</td><td>c</td></tr></table>", "a\\\nb\n\nc\n"},
      {"<table><tr><td>term</td><td><p>one</p><p>two</p></td></tr></table>", "term\n\none\n\ntwo\n"},
      // A nested table goes row by row too, rather than cell by cell.
      {"<table><tr><td><table><tr><td>inner</td><td>pair</td></tr><tr><td>second</td><td>pair</td></tr></table></td>"
       "<td>outer</td></tr></table>",
       "inner \u2014 pair\n\nsecond \u2014 pair\n\nouter\n"},
      // A data table that cannot be a pipe table keeps its rows together.
      {"<table><tr><th>Name</th><th>Value</th></tr><tr><td colspan=2>wide</td></tr><tr><td>a</td><td>1</td></tr></table>",
       "Name \u2014 Value\n\nwide\n\na \u2014 1\n"},
      {"<table><tr><td rowspan=\"3\">tall</td></tr></table>", "tall\n"},
  });
}

TEST(Markdown, Emphasis) {
  expectMarkdown({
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
  expectMarkdown({
      {"<p><code>a*b_c</code> <code>a`b</code> <code>`tick</code></p>", "`a*b_c` ``a`b`` `` `tick ``\n"},
      {"<p><kbd>Ctrl</kbd>+<kbd>C</kbd> <samp>out</samp> <tt>tt</tt></p>", "`Ctrl`+`C` `out` `tt`\n"},
      {"<p>a<code> padded </code>b</p>", "a `padded` b\n"},
      {"<p><code><b>no</b> <a href=x>markup</a></code></p>", "`no markup`\n"},
      {"<p><code>a</code><code>b</code></p>", "`ab`\n"},
      {"<p><code></code>x</p>", "x\n"},
  });
}

TEST(Markdown, LinksAndImages) {
  expectMarkdown({
      {"<a href=\"https://example.com/\" title=\"Example\">site</a>", "[site](https://example.com/ \"Example\")\n"},
      {"<a href=\"/a b\">space</a> <a href=\"/p(1)\">paren</a> <a href=\"/a&lt;b\">angle</a>",
       "[space](</a b>) [paren](</p(1)>) [angle](</a\\<b>)\n"},
      {"<a href=\"x\"></a> <a href=\"\">empty</a> <a>no href</a>", "[](x) [empty]() no href\n"},
      {"<a href=\"/x\" title='say \"hi\"'>q</a> <a href=\"/a\\b\">bs</a>", "[q](/x \"say \\\"hi\\\"\") [bs](/a\\\\b)\n"},
      {"<a href=\"/x\"><div>card</div><div>link</div></a>", "[card](/x)\n\n[link](/x)\n"},
      // HTML closes a link where another starts; the first is left empty.
      {"<a href=\"/x\"><a href=\"/y\">inner</a></a>", "[](/x)[inner](/y)\n"},
      // An image without a source is its alt text.
      {"<img src=\"/i.png\" alt=\"An *image*\" title=\"T\"> <img alt=\"alt only\"> <img src=\"/s.png\"> <img>",
       "![An \\*image\\*](/i.png \"T\") alt only ![](/s.png)\n"},
      {"<a href=\"/x\"><img src=\"/i.png\" alt=\"pic\"></a>", "[![pic](/i.png)](/x)\n"},
      {"<p>Hello!<a href=\"/x\">link</a></p>", "Hello\\![link](/x)\n"},
  });
}

// Agents open what they read: every target is absolute, resolved against
// the document's base URL.
TEST(Markdown, TargetsResolveAgainstTheBaseURL) {
  constexpr std::string_view kBase = "https://example.com/docs/guide/page.html?q=1#top";
  struct TargetCase {
    std::string href;
    std::string markdown;  // of <a href="...">t</a>
  };
  const TargetCase cases[] = {
      {"#usage", "[t](https://example.com/docs/guide/page.html?q=1#usage)"},
      {"", "[t](https://example.com/docs/guide/page.html?q=1)"},
      {"?page=2", "[t](https://example.com/docs/guide/page.html?page=2)"},
      {"../x.html", "[t](https://example.com/docs/x.html)"},
      {"../../../../up.html", "[t](https://example.com/up.html)"},
      {"/root?y=2#z", "[t](https://example.com/root?y=2#z)"},
      {"//cdn.example.org/a.js", "[t](https://cdn.example.org/a.js)"},
      {"  sub/page.html\n", "[t](https://example.com/docs/guide/sub/page.html)"},
      // Encoded as a browser encodes them before it follows them.
      {"a b.html", "[t](https://example.com/docs/guide/a%20b.html)"},
      {"\u00fcber.html", "[t](https://example.com/docs/guide/%C3%BCber.html)"},
      {"100%.html#a#b", "[t](https://example.com/docs/guide/100%25.html#a%23b)"},
      {"%7Eada/%2F", "[t](https://example.com/docs/guide/%7Eada/%2F)"},
      {"/..", "[t](https://example.com/)"},
      // Absolute targets stay as written.
      {"https://other.example/x y", "[t](<https://other.example/x y>)"},
      {"mailto:ada@example.com", "[t](mailto:ada@example.com)"},
      {"HTTP://EXAMPLE.ORG/A", "[t](HTTP://EXAMPLE.ORG/A)"},
      // A script target leads nowhere: the text stays, without a link.
      {"javascript:void(0)", "t"},
      {" JavaScript:alert(1)", "t"},
      {"java\nscript:alert(1)", "t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markdownOf("<a href=\"" + c.href + "\">t</a>", kBase), c.markdown + "\n") << "for " << c.href;
  }
  expectMarkdown(
      {
          {"<img src=\"img/p.png\" alt=\"P\"> <img src=\"x.png\">",
           "![P](https://example.com/docs/guide/img/p.png) ![](https://example.com/docs/guide/x.png)\n"},
          // No source, or a script for one: the alt text.
          {"<img src=\"\" alt=\"no source\"> <img src=\"javascript:x()\" alt=\"scripted\"> <img src=\"javascript:x()\">",
           "no source scripted\n"},
          {"<table><tr><td><a href=\"#each\">each</a></td><td>iterates</td></tr></table>",
           "[each](https://example.com/docs/guide/page.html?q=1#each) \u2014 iterates\n"},
      },
      kBase);
  // Without a usable base, relative targets stay as the page wrote them.
  for (std::string_view base : {"", "not a url", "/relative/base.html"}) {
    EXPECT_EQ(markdownOf("<a href=\"../x.html#f\">t</a> <a href=\"javascript:go()\">s</a>", base),
              "[t](../x.html#f) s\n")
        << "for " << base;
  }
  EXPECT_EQ(markdownOf("<a href=\"#x\">t</a>", "file:///usr/share/doc/re2/syntax.html"),
            "[t](file:///usr/share/doc/re2/syntax.html#x)\n");
}

// RFC 3986's own examples (5.4.1 and 5.4.2), and what browsers add.
TEST(LinkTargets, ResolveAsRFC3986Says) {
  struct TargetCase {
    std::string_view base;
    std::string_view href;
    std::optional<std::string> want;
  };
  constexpr std::string_view kRFC = "http://a/b/c/d;p?q";
  const TargetCase cases[] = {
      {kRFC, "g", "http://a/b/c/g"},          {kRFC, "./g", "http://a/b/c/g"},
      {kRFC, "g/", "http://a/b/c/g/"},        {kRFC, "/g", "http://a/g"},
      {kRFC, "//g", "http://g"},              {kRFC, "?y", "http://a/b/c/d;p?y"},
      {kRFC, "g?y", "http://a/b/c/g?y"},      {kRFC, "#s", "http://a/b/c/d;p?q#s"},
      {kRFC, "g#s", "http://a/b/c/g#s"},      {kRFC, "g?y#s", "http://a/b/c/g?y#s"},
      {kRFC, ";x", "http://a/b/c/;x"},        {kRFC, "g;x?y#s", "http://a/b/c/g;x?y#s"},
      {kRFC, "", "http://a/b/c/d;p?q"},       {kRFC, ".", "http://a/b/c/"},
      {kRFC, "./", "http://a/b/c/"},          {kRFC, "..", "http://a/b/"},
      {kRFC, "../g", "http://a/b/g"},         {kRFC, "../..", "http://a/"},
      {kRFC, "../../g", "http://a/g"},        {kRFC, "../../../g", "http://a/g"},
      {kRFC, "../../../../g", "http://a/g"},  {kRFC, "/./g", "http://a/g"},
      {kRFC, "/../g", "http://a/g"},          {kRFC, "g.", "http://a/b/c/g."},
      {kRFC, "..g", "http://a/b/c/..g"},      {kRFC, "./../g", "http://a/b/g"},
      {kRFC, "./g/.", "http://a/b/c/g/"},     {kRFC, "g/./h", "http://a/b/c/g/h"},
      {kRFC, "g/../h", "http://a/b/c/h"},     {kRFC, "g;x=1/../y", "http://a/b/c/y"},
      {kRFC, "g?y/../x", "http://a/b/c/g?y/../x"},
      {kRFC, "g#s/../x", "http://a/b/c/g#s/../x"},
      // The base's fragment never passes on; nothing is decoded.
      {"http://a/b?q#f", "", "http://a/b?q"},
      {"http://a/b?q#f", "?y", "http://a/b?y"},
      {"http://a/b", "%7E/%2F", "http://a/%7E/%2F"},
      {"http://a", "g", "http://a/g"},
      // A base without hierarchy takes fragments only.
      {"about:blank", "#x", "about:blank#x"},
      {"about:blank", "g", "g"},
      {"g:h", "javascript:x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkTargets(c.base).Resolve(c.href), c.want) << c.href << " against " << c.base;
  }
}

TEST(Markdown, InvisibleContentIsLeftOut) {
  expectMarkdown({
      {"<head><title>T</title><style>p{}</style><script>var a</script></head>"
       "<body><script>var x=1</script><noscript>ns</noscript><template><p>t</p></template><p>shown</p></body>",
       "shown\n"},
      {"<p>a<span hidden>h</span><span style=\"display:none\">n</span><span style=\"color: red; VISIBILITY: Hidden\">v</span>"
       "<span style=\"color:red\">b</span></p>",
       "ab\n"},
      {"<svg><text>svg</text></svg><iframe src=x>frame</iframe><video>video</video><canvas>c</canvas><p>after</p>",
       "after\n"},
      {"<dialog>closed</dialog><dialog open>open</dialog>", "open\n"},
      {"<p>a<span aria-hidden=\"true\">\u2605</span><span aria-hidden=\" TRUE \">x</span><span aria-hidden=\"false\">b</span>"
       "<a aria-hidden=\"true\" href=\"#p\">\u00b6</a></p>",
       "ab\n"},
  });
}

TEST(Markdown, FormControlsShowButtonsOnly) {
  expectMarkdown({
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
    std::string markdown = markdownOf(paragraph(c.text));
    EXPECT_EQ(markdown, c.markdown + "\n") << "for " << c.text;
    EXPECT_EQ(unescaped(markdown), c.text + "\n") << "for " << c.text;
  }
}

TEST(MarkdownEscaping, MarkersCountOnlyAtALineStart) {
  expectMarkdown({
      {"<p>a<br># b<br>- c<br>1. d</p>", "a\\\n\\# b\\\n\\- c\\\n1\\. d\n"},
      {"<ul><li>- dash item</li></ul>", "- \\- dash item\n"},
      {"<blockquote>&gt; nested look</blockquote>", "> \\> nested look\n"},
      // In a heading or table cell the marker is decided already.
      {"<h2>- not a list</h2>", "## - not a list\n"},
      {"<table><tr><th># cell</th></tr></table>", "| # cell |\n| --- |\n"},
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
    EXPECT_EQ(markdownOf(paragraph(text)), std::string(text) + "\n");
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(MarkdownHostile, DeepNestingIsFlattenedNotRecursed) {
  EXPECT_EQ(markdownOf(repeated("<div>", 100000) + "deep" + repeated("</div>", 100000)), "deep\n");
  EXPECT_EQ(markdownOf(repeated("<span><b>", 50000) + "deep"), "**deep**\n");
  // Quotes and lists stop adding prefixes long before that.
  EXPECT_EQ(markdownOf(repeated("<blockquote>", 100000) + "deep"), repeated("> ", 16) + "deep\n");
  std::string lists = markdownOf(repeated("<ul><li>", 100000) + "deep");
  EXPECT_TRUE(lists.starts_with(repeated("- ", 16))) << lists.substr(0, 200);
  EXPECT_TRUE(lists.ends_with("deep\n")) << lists.substr(0, 200);
  EXPECT_LT(lists.size(), 200u);
}

TEST(MarkdownHostile, BrokenMarkupConvertsAsABrowserReadsIt) {
  expectMarkdown({
      {"<p>unclosed <b>bold <i>both", "unclosed **bold *both***\n"},
      {"<b>mis<i>nested</b> tags</i>", "**mis*nested*** *tags*\n"},
      {"</p></div></body>stray ends", "stray ends\n"},
      {"<table><tr><td>cell<p>para", "cell para\n"},
      {"<a href='/x'>unterminated", "[unterminated](/x)\n"},
      {"text<!-- unterminated comment", "text\n"},
      {"text<div class=\"unterminated tag", "text\n"},
      {"<<<>>> &unknown; &amp", "<<<>>> \\&unknown; &\n"},
  });
}

TEST(MarkdownHostile, InvalidUTF8BecomesReplacementCharacters) {
  // Gumbo itself writes references past U+10FFFF as broken bytes.
  std::string markdown = markdownOf(
      "<p>a\xff b\xc3 c\xed\xa0\x80 d\xf4\x90\x80\x80 &#5555555555555555; e</p><img alt=\"\xfe\">");
  EXPECT_NE(markdown.find("\ufffd"), std::string::npos) << markdown;
  for (std::string_view rest = markdown; !rest.empty();) {
    UTF8Char c = decodeUTF8(rest);
    ASSERT_TRUE(c.valid) << markdown;
    rest.remove_prefix(c.size);
  }
}

TEST(MarkdownHostile, HugeAttributesAndTextPassThrough) {
  std::string target = "/" + std::string(4 << 20, 'a');
  std::string markdown = markdownOf("<a href=\"" + target + "\" title=\"" + std::string(1 << 20, 't') + "\">x</a>");
  EXPECT_TRUE(markdown.starts_with("[x](" + target + " \"")) << markdown.substr(0, 100);
  std::string text(4 << 20, 'w');
  EXPECT_EQ(markdownOf("<p>" + text + "</p>"), text + "\n");
  // Resolving a target is linear in it: one that is all to encode, or all to climb.
  std::string encoded = markdownOf("<a href=\"" + repeated("a \u00e9", 1 << 19) + "\">x</a>", "http://h/d/p");
  EXPECT_TRUE(encoded.starts_with("[x](http://h/d/a%20%C3%A9a%20%C3%A9")) << encoded.substr(0, 100);
  EXPECT_EQ(markdownOf("<a href=\"" + repeated("../", 1 << 20) + "g\">x</a>", "http://h/d/p"), "[x](http://h/g)\n");
}

// Formatting elements that HTML reopens in every later block make Gumbo's
// tree grow with the square of the page; the parse gives up within its
// budget instead of taking the machine's memory.
TEST(MarkdownHostile, QuadraticTreesFailWithinTheParseBudget) {
  std::string html = "<div>";
  for (int i = 0; i < 3000; ++i) html += "<b id=" + std::to_string(i) + ">";
  html += "</div>" + repeated("<div>x</div>", 30000);
  auto markdown = toMarkdown(html, "");
  ASSERT_FALSE(markdown.has_value());
  EXPECT_TRUE(markdown.error().Message().starts_with("parsing the page")) << markdown.error().Message();
}

struct NestingCase {
  std::string html;
  std::size_t maxDepth;
  std::optional<std::string> kept;
};

TEST(NestingLimit, RemovesOnlyStartTagsPastTheLimit) {
  using ::ovrin::markdown::limitNesting;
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
  for (const auto& c : cases) EXPECT_EQ(limitNesting(c.html, c.maxDepth), c.kept) << "for " << c.html;
}

}  // namespace
}  // namespace ovrin::markdown
