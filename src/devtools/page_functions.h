#pragma once

#include <string_view>

// Functions the client runs in the page, as function expressions for
// Page::Evaluate; the element or window they work on is `this`.
namespace ovrin::devtools::page_functions {

// A text node counts by its parent element.
inline constexpr std::string_view kVisible = R"(function() {
  const el = this.nodeType === Node.TEXT_NODE ? this.parentElement : this;
  if (!el) return false;
  const style = getComputedStyle(el);
  const box = el.getBoundingClientRect();
  return style.display !== 'none' && style.visibility !== 'hidden' &&
    (box.top !== 0 || box.bottom !== 0 || box.width !== 0 || box.height !== 0);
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

// Inputs select their value; an editable region selects its whole content,
// so that the text typed next replaces it.
inline constexpr std::string_view kSelectAllText = R"(function() {
  if (typeof this.select === 'function') return this.select();
  const selection = this.ownerDocument.defaultView.getSelection();
  const range = this.ownerDocument.createRange();
  range.selectNodeContents(this);
  selection.removeAllRanges();
  selection.addRange(range);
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
inline constexpr std::string_view kNoPointerEvents =
    "function() { return getComputedStyle(this).pointerEvents === 'none'; }";
inline constexpr std::string_view kScrollOffset = "function() { return { x: window.scrollX, y: window.scrollY }; }";
inline constexpr std::string_view kParentElement = "function() { return this.parentElement; }";
inline constexpr std::string_view kViewportWidth = "function() { return window.innerWidth; }";

}  // namespace ovrin::devtools::page_functions
