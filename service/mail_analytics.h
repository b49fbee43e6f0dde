#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::service {

// What the summary needs of one message.
struct AnalyticsMessage
{
    std::string category;
    std::string fromAddress; // as stored, display name included
    std::string mailbox; // the address of the mailbox it belongs to
    bool isRead = false;
    bool hasAttachments = false;
    std::int64_t sentAt = 0; // Unix seconds
};

struct CountBucket
{
    std::string label;
    std::int64_t count = 0;
};

struct CountWithUnread
{
    std::string label;
    std::int64_t count = 0;
    std::int64_t unread = 0;
};

struct MailSummary
{
    std::int64_t total = 0;
    std::int64_t unread = 0;
    std::int64_t attachments = 0;
    std::int64_t today = 0;
    std::vector<CountBucket> categories; // largest first
    std::vector<CountBucket> topSenders; // largest first, at most 6
    std::vector<CountBucket> daily; // 14 UTC days, oldest first, the last is today
    std::int64_t lastWeek = 0; // sent 0 to 6 whole days ago
    std::int64_t previousWeek = 0; // sent 7 to 13 whole days ago
    std::vector<CountBucket> unreadCategories; // largest first, only categories with unread mail
    std::vector<CountWithUnread> noisySenders; // most unread first, at most 6, only senders with unread mail
    std::vector<CountWithUnread> accounts; // every mailbox, largest first
    std::vector<std::int64_t> heatmap; // 168 slots (weekday - 1) * 24 + hour in UTC, or empty
};

inline constexpr std::size_t kSenderListSize = 6;

// The summary of `messages` at the instant `now` (Unix seconds). Every date is
// taken in UTC. `mailboxes` lists the addresses of all the user's mailboxes, so
// that an empty one still appears with zero counts. Equal counts are ordered by
// label, so the result is the same on every call.
MailSummary summarizeMail(const std::vector<AnalyticsMessage> &messages,
    const std::vector<std::string> &mailboxes, std::int64_t now);

// "2024-05-01" for a Unix time.
std::string utcDayKey(std::int64_t unixSeconds);

} // namespace ondrel::service
