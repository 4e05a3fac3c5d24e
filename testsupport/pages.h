// Pages for the page check's figures, shared by its benchmarks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A page of at most size bytes of ordinary lines with problems mistakes spread evenly among them, each one
// problem: an unknown attribute, a picture without alt, a bad entity, a repeated id, in turn. htmlTag is
// the page's <html> start tag.
std::string pageWithProblems(std::size_t size, std::size_t problems, std::string_view htmlTag = "<html>");
