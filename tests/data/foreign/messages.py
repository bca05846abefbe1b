"""Messages of the order service, by key.

Every message that the service shows to a customer is listed here with its key, so that the
translators see them in one place. The keys and their English texts:

    order_missing: the order does not exist or was deleted
    order_locked: the order is being edited by someone else
    order_shipped: the order has already shipped and cannot be changed
    payment_failed: the payment provider refused the card
    payment_pending: the payment has not been confirmed yet
    address_invalid: the delivery address could not be verified
    stock_short: there are not enough items in stock
    coupon_expired: the coupon is no longer valid
    coupon_unknown: there is no coupon with this code
    refund_denied: refunds are possible within 30 days of delivery
    error_internal: something went wrong on our side, please try again

A message may hold fields in braces, which `render` fills in:

    stock_short_detail: only {count} items of {product} are left
    payment_failed_detail: the card ending in {last4} was refused: {reason}
"""

from dataclasses import dataclass
from string import Formatter

MESSAGES = {
    "order_missing": "the order does not exist or was deleted",
    "order_locked": "the order is being edited by someone else",
    "order_shipped": "the order has already shipped and cannot be changed",
    "payment_failed": "the payment provider refused the card",
    "payment_pending": "the payment has not been confirmed yet",
    "address_invalid": "the delivery address could not be verified",
    "stock_short": "there are not enough items in stock",
    "coupon_expired": "the coupon is no longer valid",
    "coupon_unknown": "there is no coupon with this code",
    "refund_denied": "refunds are possible within 30 days of delivery",
    "error_internal": "something went wrong on our side, please try again",
    "stock_short_detail": "only {count} items of {product} are left",
    "payment_failed_detail": "the card ending in {last4} was refused: {reason}",
}


@dataclass(frozen=True)
class Message:
    key: str
    text: str


class MissingField(KeyError):
    """A field of a message template that the caller did not give."""


def fields(key):
    """The names of the fields in braces of the message `key`."""
    return [name for _, name, _, _ in Formatter().parse(MESSAGES[key]) if name]


def render(key, **values):
    """The message `key` with its fields filled in from `values`."""
    missing = [name for name in fields(key) if name not in values]
    if missing:
        raise MissingField(f"{key}: no value for {', '.join(missing)}")
    return Message(key, MESSAGES[key].format(**values))
