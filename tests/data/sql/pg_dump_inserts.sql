--
-- PostgreSQL database dump
--

\restrict ssPTIdRW0dNKbDQicaeHYcwNgM1dhYHfD4jj5IG79pdwlms4Apf06wobxkdx65B

-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: orders; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.orders (
    id integer NOT NULL,
    customer text NOT NULL,
    total numeric(10,2),
    note text
);


--
-- Data for Name: orders; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.orders VALUES (1, 'ada', 12.50, NULL);
INSERT INTO public.orders VALUES (2, 'O''Brien', 99.00, 'gift wrap');
INSERT INTO public.orders VALUES (3, 'chen', 7.25, 'Delivery note: leave the parcel with the neighbour at number 12 if nobody answers the door; the customer asked twice that we ring the bell only once, because the baby sleeps in the afternoon, and that the invoice goes to the office address instead.');


--
-- Name: orders orders_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orders
    ADD CONSTRAINT orders_pkey PRIMARY KEY (id);


--
-- Name: orders_customer; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX orders_customer ON public.orders USING btree (customer);


--
-- PostgreSQL database dump complete
--

\unrestrict ssPTIdRW0dNKbDQicaeHYcwNgM1dhYHfD4jj5IG79pdwlms4Apf06wobxkdx65B

