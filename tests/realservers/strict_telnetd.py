# A strict telnet server for the real-server tests, on Twisted's telnet protocol (Debian's
# python3-twisted): it reads the client's line ends as RFC 854 says, so a bare CR is held until
# the next byte tells CR LF from CR NUL, and it asks for BINARY (option 0) first and starts the
# console only once every request it made has been answered, BINARY in both directions.
#
# Run as inetd runs a server, the connection on standard input and output:
#     python3 strict_telnetd.py LOGIN-PROGRAM
import sys

from twisted.conch import telnet
from twisted.internet import defer, protocol, reactor, stdio

BINARY = b"\x00"
ECHO = b"\x01"
SGA = b"\x03"
TTYPE = b"\x18"


class Console(protocol.ProcessProtocol):
    """The login program behind the server, over pipes: what it writes goes out as it is."""

    def __init__(self, session):
        self.session = session

    def outReceived(self, data):
        self.session.fromConsole(data)

    def processEnded(self, reason):
        self.session.consoleEnded()


class Session(telnet.TelnetProtocol):
    def __init__(self, login):
        self.login = login
        self.console = None
        self.held = []  # what the client typed before the console started

    def connectionMade(self):
        # BINARY first, as the servers that trip over a wrong answer to it do; a client that
        # answers some other option instead leaves the console unstarted. Twisted negotiates
        # one direction of an option at a time: WILL BINARY follows once DO BINARY is answered.
        binary = self.transport.do(BINARY)
        binary.addBoth(lambda _: self.transport.will(BINARY))
        asked = [
            binary,
            self.transport.do(TTYPE),
            self.transport.will(ECHO),
            self.transport.will(SGA),
        ]
        answers = defer.DeferredList(asked, consumeErrors=True)
        answers.addCallback(lambda _: self.startConsole())

    def startConsole(self):
        self.console = Console(self)
        reactor.spawnProcess(self.console, self.login, [self.login], env=None,
                             childFDs={0: "w", 1: "r", 2: 2})
        for data in self.held:
            self.console.transport.write(data)
        self.held = []

    # The client may not have any option switched on: every request is refused.
    def enableLocal(self, option):
        return False

    def enableRemote(self, option):
        return False

    def dataReceived(self, data):
        # Twisted has decoded the line ends already: CR NUL as CR, CR LF as LF, and a bare CR
        # not at all until its next byte comes.
        if self.console is None:
            self.held.append(data)
        else:
            self.console.transport.write(data)

    def fromConsole(self, data):
        # The console writes NVT text (CR LF line ends) itself; only IAC needs doubling, which
        # Twisted's own write would do along with turning every LF into CR LF.
        self.transport.transport.write(data.replace(telnet.IAC, telnet.IAC + telnet.IAC))

    def consoleEnded(self):
        self.transport.loseConnection()

    def connectionLost(self, reason):
        if self.console is not None and self.console.transport is not None:
            self.console.transport.closeStdin()
        if reactor.running:
            reactor.stop()


def main():
    login = sys.argv[1]
    stdio.StandardIO(telnet.TelnetTransport(Session, login))
    reactor.run()


if __name__ == "__main__":
    main()
