PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE orders (id integer PRIMARY KEY, customer text NOT NULL, total numeric(10,2), note text);
INSERT INTO orders VALUES(1,'ada',12.5,NULL);
INSERT INTO orders VALUES(2,'O''Brien',99,'gift wrap');
INSERT INTO orders VALUES(3,'chen',7.25,'Delivery note: leave the parcel with the neighbour at number 12 if nobody answers the door; the customer asked twice that we ring the bell only once, because the baby sleeps in the afternoon, and that the invoice goes to the office address instead.');
CREATE INDEX orders_customer ON orders (customer);
COMMIT;
