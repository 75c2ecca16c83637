#include "tabwright/browser/tab/shown_html.h"

#include <string_view>

#include <boost/json/string.hpp>
#include <fmt/format.h>

#include "devtools/json_fields.h"

namespace ovrin::browser {
namespace {

// Runs on the element, or the document, as `this`, with the base URL that
// Markdown's targets will be resolved against. Two passes: one computed style
// per element (a box only for positioned ones) finds what is hidden and
// marks its ancestors; then the marked ones are written tag by tag from
// shallow copies in an inert document, which runs and loads nothing, and
// everything else by its own outerHTML, so a page where little is hidden
// costs little more than its HTML. Both walks keep stacks of their own, as
// pages nest deeper than a call stack reaches.
constexpr std::string_view kShownHTML = R"(function(base) {
  const top = this.nodeType === 9 ? this.documentElement : this;
  if (!top) return '';
  const doc = top.ownerDocument, view = doc.defaultView;
  if (!view) return top.outerHTML;
  for (let up = top.parentElement; up; up = up.parentElement) {
    if (view.getComputedStyle(up).display === 'none') return '';
    if ((up.getAttribute('aria-hidden') || '').trim().toLowerCase() === 'true') return '';
  }
  // A frame's targets, relative to its own document, are made absolute here.
  const rebase = doc.baseURI !== base;
  const target = el => {
    const name = el.localName;
    if ((name === 'a' || name === 'area') && typeof el.href === 'string' && el.hasAttribute('href')) return ['href', el.href];
    if (name === 'img' && typeof el.src === 'string' && el.hasAttribute('src')) return ['src', el.src];
    return null;
  };
  const offscreen = (el, style) => {
    if (style.position !== 'absolute' && style.position !== 'fixed') return false;
    const box = el.getBoundingClientRect();
    if (box.width <= 1 && box.height <= 1) return false;
    const fixed = style.position === 'fixed';
    return box.right + (fixed ? 0 : view.scrollX) <= 0 || box.bottom + (fixed ? 0 : view.scrollY) <= 0;
  };
  const gone = new Set();
  // Elements written tag by tag: something inside them is left out.
  const marked = new Set();
  const mark = el => {
    for (let at = el; at && !marked.has(at); at = at === top ? null : at.parentElement) marked.add(at);
  };
  // An element with visibility hidden loses its own text, and goes whole
  // unless something inside is visible again; each maps to the one it is in.
  const veiled = new Map();
  const unveiled = new Set();
  const elements = [top], veils = [null];
  while (elements.length) {
    const el = elements.pop(), veil = veils.pop();
    const style = view.getComputedStyle(el);
    if (style.display === 'none' || offscreen(el, style)) {
      if (el === top) return '';
      gone.add(el);
      mark(el.parentElement);
      continue;
    }
    let inner = veil;
    if (style.visibility !== 'visible') {
      veiled.set(el, veil);
      mark(el);
      inner = el;
    } else {
      for (let v = veil; v && !unveiled.has(v); v = veiled.get(v)) unveiled.add(v);
    }
    if (rebase && target(el)) mark(el);
    for (let child = el.lastElementChild; child; child = child.previousElementSibling) {
      elements.push(child);
      veils.push(inner);
    }
  }
  if (veiled.has(top) && !unveiled.has(top)) return '';
  const inert = doc.implementation.createHTMLDocument('');
  const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '\u00a0': '&nbsp;' };
  const out = [];
  const todo = [top];  // nodes to write, and end tags (strings)
  while (todo.length) {
    const item = todo.pop();
    if (typeof item === 'string') {
      out.push(item);
    } else if (item.nodeType === 3) {
      out.push(item.data.replace(/[&<>\u00a0]/g, c => entities[c]));
    } else if (gone.has(item) || (veiled.has(item) && !unveiled.has(item))) {
      // left out
    } else if (!marked.has(item)) {
      out.push(item.outerHTML);
    } else {
      const shell = inert.importNode(item, false);
      const moved = rebase && target(item);
      if (moved) shell.setAttribute(moved[0], moved[1]);
      const html = shell.outerHTML, end = '</' + shell.localName + '>';
      const closed = html.endsWith(end);
      out.push(closed ? html.slice(0, -end.length) : html);
      if (closed) todo.push(end);
      const ownText = !veiled.has(item);
      for (let child = item.lastChild; child; child = child.previousSibling) {
        if (child.nodeType === 1 || (child.nodeType === 3 && ownText)) todo.push(child);
      }
    }
  }
  return out.join('');
})";

}  // namespace

Result<std::string> shownHTML(const devtools::Element& element, std::string_view baseURL) {
  auto remote = TRY(element.Evaluate({.script = std::string(kShownHTML),
                                      .args = {devtools::valueArg(boost::json::string(baseURL))},
                                      .byValue = true}));
  return devtools::stringField(remote, "value");
}

Result<std::string> shownDocumentHTML(const devtools::Page& page) {
  auto html = TRY(page.Eval(fmt::format("() => ({}).call(document, document.baseURI)", kShownHTML)));
  return html.is_string() ? std::string(html.get_string()) : std::string();
}

Result<std::string> documentBaseURL(const devtools::Page& page) {
  auto base = TRY(page.Eval("() => document.baseURI"));
  return base.is_string() ? std::string(base.get_string()) : std::string();
}

}  // namespace ovrin::browser
