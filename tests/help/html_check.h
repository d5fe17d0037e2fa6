// A small checker for the help pages: the subset of HTML that the help uses, read strictly enough to
// catch a page that the help window would show wrongly (unclosed elements, stray "&", dead links).
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sonavel::helpcheck {

struct Link {
  std::string File;    // empty for a link inside the same page
  std::string Anchor;  // empty when the link names no anchor
};

struct Page {
  std::string Title;
  std::set<std::string> Anchors;       // name="..." and id="..." values
  std::vector<Link> Links;             // internal links only
  std::vector<std::string> External;   // links with a scheme (http:, mailto:)
  std::vector<std::string> Images;     // src="..." of <img>
  std::vector<std::string> StyleSheets;
  std::map<std::string, int> Opened;   // element name -> number of start tags
  std::vector<std::string> Errors;     // structure faults, in reading order
};

// Reads a page; every fault found goes into Page::Errors.
Page ReadPage(const std::string& text);

// True when the bytes are valid UTF-8.
bool IsValidUtf8(const std::string& bytes);

}  // namespace sonavel::helpcheck
