#pragma once
// The XML document that tells the front end which options it can offer and how to
// present them. It is fixed: it does not follow the options record, and its
// defaults are the front end's presets.

#include <string>

const std::string& optionsInfoDocument();
