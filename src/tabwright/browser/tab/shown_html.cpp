#include "tabwright/browser/tab/shown_html.h"

#include <string_view>

#include <fmt/format.h>

#include "devtools/json_fields.h"

namespace ovrin::browser {
namespace {

// Runs on the element, or the document, as `this`, in one pass over its
// subtree: one computed style per element, a box only for positioned ones.
// Hidden parts are found on the live page and cut from a copy in an inert
// document, walked in step with it.
constexpr std::string_view kShownHTML = R"(function() {
  const top = this.nodeType === 9 ? this.documentElement : this;
  if (!top) return '';
  const view = top.ownerDocument.defaultView;
  if (!view) return top.outerHTML;
  for (let up = top.parentElement; up; up = up.parentElement) {
    if (view.getComputedStyle(up).display === 'none') return '';
    if ((up.getAttribute('aria-hidden') || '').trim().toLowerCase() === 'true') return '';
  }
  const offscreen = (el, style) => {
    if (style.position !== 'absolute' && style.position !== 'fixed') return false;
    const box = el.getBoundingClientRect();
    if (box.width <= 1 && box.height <= 1) return false;
    const fixed = style.position === 'fixed';
    return box.right + (fixed ? 0 : view.scrollX) <= 0 || box.bottom + (fixed ? 0 : view.scrollY) <= 0;
  };
  const absolute = (live, copy) => {
    const name = live.localName;
    if ((name === 'a' || name === 'area') && typeof live.href === 'string' && live.hasAttribute('href')) {
      copy.setAttribute('href', live.href);
    } else if (name === 'img' && typeof live.src === 'string' && live.hasAttribute('src')) {
      copy.setAttribute('src', live.src);
    }
  };
  const root = top.ownerDocument.implementation.createHTMLDocument('').importNode(top, true);
  const dropped = [];
  // An element with visibility hidden goes unless something inside is
  // visible again; its own text goes either way.
  const veils = [];
  const pending = [];
  const enter = (live, copy, veil) => {
    const style = view.getComputedStyle(live);
    if (style.display === 'none' || offscreen(live, style)) return dropped.push(copy);
    const veiled = style.visibility !== 'visible';
    let inner = veil;
    if (veiled) {
      veils.push(inner = { copy, outer: veil, kept: false });
    } else {
      for (let v = veil; v && !v.kept; v = v.outer) v.kept = true;
    }
    absolute(live, copy);
    pending.push([live, copy, inner, veiled]);
  };
  enter(top, root, null);
  while (pending.length) {
    const [live, copy, veil, veiled] = pending.pop();
    for (let l = live.firstChild, c = copy.firstChild; l && c; l = l.nextSibling, c = c.nextSibling) {
      if (l.nodeType === 1) enter(l, c, veil);
      else if (veiled && l.nodeType === 3) dropped.push(c);
    }
  }
  for (const veil of veils) if (!veil.kept) dropped.push(veil.copy);
  for (const node of dropped) {
    if (node === root) return '';
    node.remove();
  }
  return root.outerHTML;
})";

}  // namespace

Result<std::string> shownHTML(const devtools::Element& element) {
  auto remote = TRY(element.Evaluate({.script = std::string(kShownHTML), .by_value = true}));
  return devtools::string_field(remote, "value");
}

Result<std::string> shownDocumentHTML(const devtools::Page& page) {
  auto html = TRY(page.Eval(fmt::format("() => ({}).call(document)", kShownHTML)));
  return html.is_string() ? std::string(html.get_string()) : std::string();
}

Result<std::string> documentBaseURL(const devtools::Page& page) {
  auto base = TRY(page.Eval("() => document.baseURI"));
  return base.is_string() ? std::string(base.get_string()) : std::string();
}

}  // namespace ovrin::browser
