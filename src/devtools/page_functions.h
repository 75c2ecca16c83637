#pragma once

#include <string_view>

// Functions the client runs in the page, as function expressions for
// Page::Evaluate; the element or window they work on is `this`.
namespace ovrin::devtools::page_functions {

// What the checks before an input read of an element, at one moment
// (element_look.h); a text node counts by its parent element. Only the top
// document's boxes are in the page's viewport. In view means inside the
// viewport and inside the padding box of every box around it, in the
// layout's tree, whose overflow is not visible.
inline constexpr std::string_view kLook = R"(function() {
  const el = this.nodeType === Node.TEXT_NODE ? this.parentElement : this;
  if (!el) return { visible: false };
  const style = getComputedStyle(el);
  const box = el.getBoundingClientRect();
  const ownDocument = window === window.top;
  const inside = (left, top, right, bottom) =>
    box.left >= left && box.top >= top && box.right <= right && box.bottom <= bottom;
  const viewport = window.visualViewport;
  let inView = ownDocument && !!viewport && viewport.scale === 1 && inside(0, 0, viewport.width, viewport.height);
  const parentOf = (node) => node.assignedSlot || node.parentElement || node.getRootNode().host || null;
  for (let node = parentOf(el); inView && node; node = parentOf(node)) {
    const clip = getComputedStyle(node);
    if (clip.overflowX === 'visible' && clip.overflowY === 'visible') continue;
    const outer = node.getBoundingClientRect();
    const left = outer.left + node.clientLeft;
    const top = outer.top + node.clientTop;
    inView = inside(left, top, left + node.clientWidth, top + node.clientHeight);
  }
  return {
    visible: style.display !== 'none' && style.visibility !== 'hidden' &&
      (box.top !== 0 || box.bottom !== 0 || box.width !== 0 || box.height !== 0),
    disabled: this.disabled === true,
    noPointerEvents: style.pointerEvents === 'none',
    inView,
    ownDocument,
    boxes: ownDocument ? Array.from(el.getClientRects(), (r) => [r.x, r.y, r.width, r.height]) : [],
    scrollX: window.scrollX,
    scrollY: window.scrollY,
  };
})";

// Whether target is this element or inside it, across shadow roots.
inline constexpr std::string_view kContainsElement = R"(function(target) {
  for (let node = target; node; node = node.parentNode || node.host) {
    if (node === this) return true;
  }
  return false;
})";

// Selects, for each text, the first option whose visible text contains it;
// input and change fire whether or not anything matched.
inline constexpr std::string_view kSelectByText = R"(function(texts, selected) {
  let matched = false;
  for (const text of texts) {
    const option = Array.from(this.querySelectorAll('option'))
      .find(candidate => candidate.innerText.includes(text));
    if (option) {
      option.selected = selected;
      matched = true;
    }
  }
  this.dispatchEvent(new Event('input', { bubbles: true }));
  this.dispatchEvent(new Event('change', { bubbles: true }));
  return matched;
})";

// Focuses the element and selects its text where it can, so that the text
// typed next replaces it: inputs select their value, an editable region its
// whole content; a selection that throws leaves the text to the caret.
// Whether the element is then enabled and writable.
inline constexpr std::string_view kFocusForTyping = R"(function() {
  this.focus();
  try {
    if (typeof this.select === 'function') {
      this.select();
    } else {
      const selection = this.ownerDocument.defaultView.getSelection();
      const range = this.ownerDocument.createRange();
      range.selectNodeContents(this);
      selection.removeAllRanges();
      selection.addRange(range);
    }
  } catch {}
  return { enabled: !this.disabled, writable: !this.readOnly };
})";

inline constexpr std::string_view kInputEvent = R"(function() {
  this.dispatchEvent(new Event('input', { bubbles: true }));
  this.dispatchEvent(new Event('change', { bubbles: true }));
})";

inline constexpr std::string_view kWaitLoad = R"(function() {
  return new Promise(resolve => {
    if (document.readyState === 'complete') return resolve();
    window.addEventListener('load', () => resolve(), { once: true });
  });
})";

inline constexpr std::string_view kEnabled = "function() { return !this.disabled; }";
inline constexpr std::string_view kWritable = "function() { return !this.readOnly; }";
inline constexpr std::string_view kFocus = "function() { this.focus(); }";
inline constexpr std::string_view kProperty = "function(name) { return this[name]; }";
inline constexpr std::string_view kScrollOffset = "function() { return { x: window.scrollX, y: window.scrollY }; }";
inline constexpr std::string_view kParentElement = "function() { return this.parentElement; }";
inline constexpr std::string_view kViewportWidth = "function() { return window.innerWidth; }";

}  // namespace ovrin::devtools::page_functions
