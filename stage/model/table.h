// Records in the order of their making, found by id. A record stays where it is until it is removed.
#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <list>
#include <vector>

namespace halvorune::stage {

template <typename Record>
class Table {
public:
    Table() = default;
    Table(Table&&) noexcept = default;  // never copied: the index points into the list
    Table& operator=(Table&&) noexcept = default;

    Record& add(Record record) {
        Record& added = records_.emplace_back(std::move(record));
        index_.insert(added.id, &added);
        return added;
    }

    Record* find(const QString& id) const { return index_.value(id); }

    // For ids that other records hold, or that a test names.
    Record& at(const QString& id) const {
        Record* record = find(id);
        if (!record) qFatal("the stage has no record \"%s\"", qUtf8Printable(id));
        return *record;
    }

    template <typename Matches>
    Record* first(Matches matches) {
        const auto found = std::ranges::find_if(records_, matches);
        return found == records_.end() ? nullptr : &*found;
    }

    template <typename Matches>
    std::vector<Record*> all(Matches matches) {
        std::vector<Record*> found;
        for (Record& record : records_) {
            if (matches(record)) found.push_back(&record);
        }
        return found;
    }

    template <typename Matches>
    void remove(Matches matches) {
        records_.remove_if([&](const Record& record) { return matches(record) && index_.remove(record.id); });
    }

    auto begin() { return records_.begin(); }
    auto end() { return records_.end(); }

private:
    std::list<Record> records_;
    QHash<QString, Record*> index_;
};

}  // namespace halvorune::stage
