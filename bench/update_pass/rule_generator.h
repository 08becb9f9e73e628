// PPDs with many rules, made from a real one: its UI keywords and options
// as they stand, then random *UIConstraints between them until the file has
// the number asked for. The same seed gives the same file on every machine
// (the generator is our own, not the standard library's distributions), so
// a figure at 10k rules and one at 30k differ in the rules alone.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RuleGenerator {
  public:
    // Reads the UI keywords of the PPD at path; ok() is false when it holds
    // fewer than two with options.
    explicit RuleGenerator(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        source_ = text.str();
        std::istringstream lines(source_);
        std::string line, open;
        while (std::getline(lines, line)) {
            if (line.rfind("*UIConstraints:", 0) == 0 || line.rfind("*NonUIConstraints:", 0) == 0)
                existing_++;
            if (line.rfind("*OpenUI *", 0) == 0) {
                open = line.substr(9, line.find_first_of("/:", 9) - 9);
                keywords_.push_back({open, {}});
                continue;
            }
            if (line.rfind("*CloseUI", 0) == 0) {
                open.clear();
                continue;
            }
            if (open.empty() || line.rfind("*" + open + " ", 0) != 0) continue;
            const size_t start = open.size() + 2;
            const size_t end = line.find_first_of("/:", start);
            if (end != std::string::npos && end > start)
                keywords_.back().second.push_back(line.substr(start, end - start));
        }
        std::erase_if(keywords_, [](const auto& k) { return k.second.empty(); });
    }

    bool ok() const { return keywords_.size() >= 2; }
    // The rules the PPD has of its own.
    size_t existingRules() const { return existing_; }

    // The PPD with random rules added until it has `rules` (none when it has
    // as many already). One rule in eight leaves an option out on a side,
    // as "any option but the default" or "every option" rules do.
    std::string withRules(size_t rules, uint64_t seed) const {
        uint64_t state = seed;
        auto next = [&state](size_t bound) {
            // splitmix64
            uint64_t z = (state += 0x9E3779B97F4A7C15u);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            return static_cast<size_t>((z ^ (z >> 31)) % bound);
        };
        std::string out = source_;
        if (!out.empty() && out.back() != '\n') out += '\n';
        for (size_t n = existing_; n < rules; n++) {
            const size_t a = next(keywords_.size());
            size_t b = next(keywords_.size() - 1);
            if (b >= a) b++;
            out += "*UIConstraints: *" + term(keywords_[a], next) + " *" +
                   term(keywords_[b], next) + "\n";
        }
        return out;
    }

  private:
    template <typename Next>
    static std::string term(const std::pair<std::string, std::vector<std::string>>& keyword,
                            Next& next) {
        if (next(8) == 0) return keyword.first;
        return keyword.first + " " + keyword.second[next(keyword.second.size())];
    }

    std::string source_;
    std::vector<std::pair<std::string, std::vector<std::string>>> keywords_;
    size_t existing_ = 0;
};

} // namespace bench
