// What the text in the search field asks for, and which Viewers answer to it.
#pragma once

#include "desktop/screens/viewers/viewer.h"

namespace halvorune::desktop::viewers {

struct Query {
    enum class Kind : std::uint8_t { everyone, code, email };

    Kind kind = Kind::everyone;
    QString text;  // Digits without their spaces, or an address's beginning in lower case.

    QString code() const { return kind == Kind::code ? text : QString(); }
};

Query read_query(const QString& typed);

// Those whose code contains the digits, or whose address begins with the text.
Viewers matching(const Viewers& viewers, const Query& query);

// Replaces the Viewer with the same id, or else inserts this one in the order of the addresses.
void upsert(Viewers& viewers, const Viewer& viewer);

// `viewers`, and in their places those of `found` who are not among them.
Viewers joined(Viewers viewers, const Viewers& found);

}  // namespace halvorune::desktop::viewers
