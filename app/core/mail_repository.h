#pragma once

class ApiClient;

// The mail endpoints of the service, turned into records. The only caller of
// the mail paths; screens never read service JSON themselves.
class MailRepository
{
public:
    explicit MailRepository(ApiClient &api)
        : _api(api)
    {
    }

    ApiClient &api() { return _api; }

private:
    ApiClient &_api;
};
