#pragma once

// Reads an XML model document in one streaming pass (libxml2's text reader; no tree is
// built) and turns it into builder calls: what the XML structure carries (templates,
// locations, edges, scenario-chart parts, queries) is reported directly, every text
// (declarations, labels, system definition, instance-line names) is handed to the
// model parser with its fragment part and the path that locates it in the document.
//
// A document of broken structure ends the reading with std::runtime_error (or
// std::logic_error "XPath is corrupted"); everything else wrong in the model goes to
// the document's error and warning lists through the builder and the reading goes on.

#include "frontend/AbstractBuilder.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _xmlTextReader;

namespace Mavo {

// -1 when libxml2 gives no reader, else 0 once the document has been read. The text is
// NUL-terminated.
int readXmlBuffer(const char* text, AbstractBuilder& builder, bool newSyntax);
int readXmlFile(const char* fileName, AbstractBuilder& builder, bool newSyntax);

// Text of the first node an XPath expression selects in an XML text, or "" when nothing
// is selected or the text does not parse.
std::string xpathText(const std::string& xml, const std::string& expression);

class XMLReader {
public:
    // Takes over the libxml2 reader and moves to the first node.
    XMLReader(_xmlTextReader* reader, AbstractBuilder& builder, bool newSyntax);
    virtual ~XMLReader();

    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    void readDocument();

private:
    // The children read so far at one depth: the last one's code and how many of each
    // code there were, which is all a path needs (no list that grows with the siblings).
    struct level_t {
        int32_t last = -1;
        std::array<uint32_t, 38> counts{};

        bool empty() const { return last < 0; }
        void add(int32_t code)
        {
            last = code;
            ++counts[static_cast<std::size_t>(code)];
        }
    };

    void advance();
    bool findElement(int32_t code, bool skipEmpty);
    bool findElement(int32_t code, bool skipEmpty, std::size_t boundDepth);
    std::string elementPath(int32_t stopCode) const;
    std::string currentPath() const;

    int nodeType() const;
    bool isEmptyElement() const;
    int32_t currentCode() const;
    std::size_t depth() const { return levels.size() - 1; }
    bool atEndOf(std::size_t elementDepth) const;
    std::optional<std::string> attribute(const char* name) const;

    bool enter();
    std::optional<std::string> elementText(bool hasContent);
    std::optional<std::string> queryText();
    int32_t parseElementText(bool hasContent, int32_t part);
    void note(const std::string& path);
    void reportError(const std::string& message);

    std::string readText(bool hasContent, bool raw);
    int32_t readNumber();
    std::string readName(bool required);
    std::string readReference(const char* attributeName);
    std::string lookupId(const std::optional<std::string>& id) const;

    bool readTemplate();
    bool readLocation();
    bool readBranchpoint();
    void readInitialLocation();
    bool readEdge();
    bool readLabel(bool required, const char* expectedKind);
    bool readLscTemplate();
    bool readInstanceLine();
    void readPrechart();
    bool readMessage();
    bool readCondition();
    bool readLscUpdate();
    int32_t readLscLocation();
    void readSystem();
    void readQueries();
    void readQuery();

    _xmlTextReader* reader;
    std::map<std::string, std::string> ids; // document-wide: a later id replaces the name
    AbstractBuilder& builder;
    bool newSyntax;
    std::vector<level_t> levels;
    bool rootIsNta = true;
    std::size_t rootDepth = 1; // depth of the root element; searches never pass its end
    int32_t prechartLocation = -1;
    std::string lscType;
    std::string lscMode;
};

} // namespace Mavo
