#!/usr/bin/env python3
"""A relay between a client and a server of the link that delays every
message by the same time in each direction, as a distant network would:
messages are read as they come, each is sent on once its delay has passed,
in order, so that several in flight share one delay rather than queueing
behind each other.

With a flood rate it also sends the client requests of its own ("UPD" of a
beat the client asked about lately), as a server that floods its client
would, and drops the client's replies to them, so that the server sees only
the replies to its own requests.

As a module: Relay(server_port, delay_seconds, flood_per_second=0) listens
on .port; .reply_times holds the monotonic time (ns) at which each reply
reached the client; start_flood() and close(). As a program:

    delay_relay.py <server port> <delay ms> [<flood per second>]

prints the port it listens on and relays until interrupted.
"""
import collections
import socket
import sys
import threading
import time


def split_messages(buffer, data):
    """Appends data to the bytearray and takes every message (the bytes up
    to and including a zero) out of it."""
    buffer += data
    messages = []
    while True:
        zero = buffer.find(b"\0")
        if zero < 0:
            return messages
        messages.append(bytes(buffer[:zero + 1]))
        del buffer[:zero + 1]


class DelayedSender:
    """Sends each message on at its due time, in the order given."""

    def __init__(self, connection, delay, on_sent=None):
        self.connection = connection
        self.delay = delay
        self.on_sent = on_sent
        self.queue = collections.deque()
        self.condition = threading.Condition()
        self.closed = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def put(self, message, ours=False):
        with self.condition:
            self.queue.append((time.monotonic() + self.delay, message, ours))
            self.condition.notify()

    def close(self):
        with self.condition:
            self.closed = True
            self.condition.notify()

    def run(self):
        while True:
            with self.condition:
                while not self.queue and not self.closed:
                    self.condition.wait()
                if not self.queue:
                    break
                due, message, ours = self.queue[0]
                left = due - time.monotonic()
                if left > 0:
                    self.condition.wait(left)
                    continue
                self.queue.popleft()
                # Noted before it goes, so that its reply is known for whose
                # it is.
                if self.on_sent:
                    self.on_sent(message, ours)
            try:
                self.connection.sendall(message)
            except OSError:
                break
        try:
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Pair:
    """One client connection and its connection to the server."""

    def __init__(self, relay, client):
        self.relay = relay
        self.client = client
        self.server = socket.create_connection(("127.0.0.1", relay.server_port))
        for connection in (self.client, self.server):
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # Whose request each one delivered to the client is: True for the
        # relay's own, in the order the client answers them.
        self.asked = collections.deque()
        self.asked_lock = threading.Lock()
        self.last_beat = None
        self.to_client = DelayedSender(self.client, relay.delay, self.delivered)
        self.to_server = DelayedSender(self.server, relay.delay)
        self.threads = [threading.Thread(target=self.downstream, daemon=True),
                        threading.Thread(target=self.upstream, daemon=True)]
        for thread in self.threads:
            thread.start()

    def delivered(self, message, ours):
        if message[3:4] == b"M":
            with self.asked_lock:
                self.asked.append(ours)
        elif message[3:4] == b"R":
            self.relay.replied(time.monotonic_ns())

    @staticmethod
    def relay_messages(source, take, sender):
        """Hands every message read from the source to take, then closes the
        sender once the source ends."""
        buffer = bytearray()
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                break
            if not data:
                break
            for message in split_messages(buffer, data):
                take(message)
        sender.close()

    def downstream(self):
        self.relay_messages(self.server, self.to_client.put, self.to_client)

    def upstream(self):
        self.relay_messages(self.client, self.from_client, self.to_server)

    def from_client(self, message):
        if message[3:4] == b"R":
            with self.asked_lock:
                ours = self.asked.popleft() if self.asked else False
            if ours:
                return
        elif message.startswith(b"QRTMAGB"):
            digits = message[7:-1].decode("ascii", "replace")
            if digits.lstrip("-").isdigit():
                self.last_beat = int(digits)
        self.to_server.put(message)

    def flood_one(self):
        if self.last_beat is None:
            return
        # A beat some way before the farthest the client asked about.
        text = "UPD%d" % (self.last_beat - 100)
        self.to_client.put(b"QRTMA" + text.encode("ascii") + b"\0", ours=True)

    def close(self):
        for connection in (self.client, self.server):
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for thread in self.threads:
            thread.join(5)
        for connection in (self.client, self.server):
            connection.close()


class Relay:
    def __init__(self, server_port, delay, flood_per_second=0):
        self.server_port = server_port
        self.delay = delay
        self.flood_per_second = flood_per_second
        self.listening = socket.socket()
        self.listening.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listening.bind(("127.0.0.1", 0))
        self.listening.listen(8)
        self.port = self.listening.getsockname()[1]
        self.pairs = []
        self.flooding = threading.Event()
        self.stopping = threading.Event()
        self.sent = 0
        # When each reply to the client's requests reached it.
        self.reply_times = []
        threading.Thread(target=self.accept, daemon=True).start()
        threading.Thread(target=self.flood, daemon=True).start()

    def accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listening.accept()
            except OSError:
                break
            try:
                self.pairs.append(Pair(self, client))
            except OSError:
                client.close()

    def replied(self, ns):
        self.reply_times.append(ns)

    def start_flood(self):
        self.flooding.set()

    def flood(self):
        if self.flood_per_second <= 0:
            return
        period = 1.0 / self.flood_per_second
        due = time.monotonic()
        while not self.stopping.is_set():
            self.flooding.wait(0.5)
            if not self.flooding.is_set():
                due = time.monotonic()
                continue
            for pair in list(self.pairs):
                pair.flood_one()
                self.sent += 1
            due += period
            left = due - time.monotonic()
            if left > 0:
                time.sleep(left)

    def close(self):
        self.stopping.set()
        self.listening.close()
        for pair in self.pairs:
            pair.close()


def main():
    relay = Relay(int(sys.argv[1]), int(sys.argv[2]) / 1000.0, float(sys.argv[3]) if len(sys.argv) > 3 else 0)
    print(relay.port, flush=True)
    if relay.flood_per_second > 0:
        relay.start_flood()
    try:
        while True:
            time.sleep(1)
    except KeyboardInterrupt:
        relay.close()


if __name__ == "__main__":
    main()
