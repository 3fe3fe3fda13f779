// A failure raised out of a handler: the message the failure display shows and, for a failure of
// the socket layer, the error number it came with.
#pragma once

#include <QString>
#include <exception>

class Failure : public std::exception {
public:
    // What raised it, and so what its error number means.
    enum class Origin {
        Program,            // the program's own failure (a file, an address): no number
        SocketNotification, // the connection's failure notification, after its handler ran
        SocketCall,         // an open, send or receive that the socket layer refused at once
    };

    explicit Failure(QString message) : Failure(std::move(message), Origin::Program, 0) {}
    Failure(QString message, Origin origin, int errorCode)
        : message_(std::move(message)), utf8_(message_.toUtf8()), origin_(origin),
          errorCode_(errorCode)
    {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    Origin origin() const noexcept { return origin_; }
    // The Windows Sockets number (10061 a refusal, 10060 a timeout; on POSIX the errno's Winsock
    // counterpart); 0 for the program's own failures.
    int errorCode() const noexcept { return errorCode_; }

private:
    QString message_;
    QByteArray utf8_;
    Origin origin_;
    int errorCode_;
};
