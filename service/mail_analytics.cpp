/*
 * Computes mailbox statistics from a list of messages in a single pass. summarizeMail() tallies
 * into maps keyed by label, then turns them into lists ordered by count, some cut to
 * kSenderListSize. Dates, weekdays and hours are all in UTC and come from utcParts(), so day keys
 * and heatmap cells agree with each other. The current time is passed in, which makes the result
 * depend on the arguments alone.
 */
#include "mail_analytics.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace ondrel::service {

namespace {

    constexpr std::int64_t kDay = 24 * 3600;

    std::tm utcParts(std::int64_t unixSeconds)
    {
        const std::time_t time = static_cast<std::time_t>(unixSeconds);
        // gmtime_r fills this local value, so concurrent calls share no static buffer.
        std::tm parts {};
        gmtime_r(&time, &parts);
        return parts;
    }

    // Largest count first: a=2, b=5, c=2 comes out as b, a, c.
    std::vector<CountBucket> sortedBuckets(const std::map<std::string, std::int64_t> &tally)
    {
        std::vector<CountBucket> out;
        out.reserve(tally.size());
        for (const auto &[label, count] : tally)
            out.push_back({ label, count });
        // The map is ordered by label, so a stable sort keeps label order among equals.
        std::stable_sort(out.begin(), out.end(),
            [](const CountBucket &a, const CountBucket &b) { return a.count > b.count; });
        return out;
    }

} // namespace

std::string utcDayKey(std::int64_t unixSeconds)
{
    const std::tm parts = utcParts(unixSeconds);
    // "2024-01-31" takes 10 characters plus the terminator.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

MailSummary summarizeMail(const std::vector<AnalyticsMessage> &messages,
    const std::vector<std::string> &mailboxes, std::int64_t now)
{
    MailSummary summary;
    const std::string todayKey = utcDayKey(now);

    std::map<std::string, std::int64_t> categories;
    std::map<std::string, std::int64_t> unreadCategories;
    std::map<std::string, std::int64_t> senders;
    std::map<std::string, std::int64_t> unreadSenders;
    std::map<std::string, std::int64_t> days;
    std::map<std::string, CountWithUnread> accounts;
    // Listed mailboxes start at zero so that they appear even without messages; a duplicate name
    // collapses into one entry.
    for (const std::string &mailbox : mailboxes)
        accounts[mailbox] = { mailbox, 0, 0 };
    std::vector<std::int64_t> heatmap(7 * 24, 0);

    for (const AnalyticsMessage &message : messages) {
        ++summary.total;
        ++categories[message.category];
        ++senders[message.fromAddress];
        if (!message.isRead) {
            ++summary.unread;
            ++unreadCategories[message.category];
            ++unreadSenders[message.fromAddress];
        }
        if (!message.mailbox.empty()) {
            CountWithUnread &account = accounts[message.mailbox];
            // A mailbox missing from the list gets a fresh entry from operator[], whose label must
            // be set here.
            account.label = message.mailbox;
            ++account.count;
            if (!message.isRead)
                ++account.unread;
        }
        if (message.hasAttachments)
            ++summary.attachments;

        const std::string dayKey = utcDayKey(message.sentAt);
        ++days[dayKey];
        if (dayKey == todayKey)
            ++summary.today;
        if (message.sentAt <= now) {
            // Counts full 24-hour spans back from now, not calendar dates as "today" does. A
            // message 6 days and 23 hours old has age 6 and falls in the last week; at exactly 7
            // days it moves to the previous one. Messages dated after now are in neither.
            const std::int64_t age = (now - message.sentAt) / kDay;
            if (age <= 6)
                ++summary.lastWeek;
            else if (age <= 13)
                ++summary.previousWeek;
        }
        const std::tm parts = utcParts(message.sentAt);
        const int weekday = parts.tm_wday == 0 ? 7 : parts.tm_wday; // Monday 1 ... Sunday 7
        // Seven rows of 24 hours, Monday first: Wednesday 14:00 is (3 - 1) * 24 + 14 = 62, and
        // Sunday 23:00 is 167, the last cell.
        ++heatmap[static_cast<std::size_t>((weekday - 1) * 24 + parts.tm_hour)];
    }

    summary.categories = sortedBuckets(categories);
    summary.unreadCategories = sortedBuckets(unreadCategories);
    summary.topSenders = sortedBuckets(senders);
    if (summary.topSenders.size() > kSenderListSize)
        summary.topSenders.resize(kSenderListSize);

    // Yields 14 entries, oldest first and ending today, with zero for days without mail. UTC days
    // have equal length here, so each step of kDay lands on the next date.
    for (int i = 13; i >= 0; --i) {
        const std::string key = utcDayKey(now - i * kDay);
        const auto it = days.find(key);
        summary.daily.push_back({ key, it == days.end() ? 0 : it->second });
    }

    for (const CountBucket &sender : sortedBuckets(unreadSenders)) {
        if (summary.noisySenders.size() == kSenderListSize)
            break;
        // Ordered by unread count, but carrying the sender's total as well. The lookup finds an
        // entry because each unread message was also tallied in senders.
        summary.noisySenders.push_back({ sender.label, senders[sender.label], sender.count });
    }

    for (const auto &[label, account] : accounts)
        summary.accounts.push_back(account);
    std::stable_sort(summary.accounts.begin(), summary.accounts.end(),
        [](const CountWithUnread &a, const CountWithUnread &b) { return a.count > b.count; });

    // Without messages the summary's heatmap keeps its initial value instead of receiving 168
    // zeros.
    if (summary.total > 0)
        summary.heatmap = std::move(heatmap);
    return summary;
}

} // namespace ondrel::service
